// The manifest cache: what is served, when the file is read again, and which paths share a
// record. Every test uses directories of its own, so records of other tests never interfere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <stdexcept>

#include "jorv_manifest.hpp"
#include "temp_dir.hpp"

namespace jorv::macro_utils {
namespace {

using testing::panic_message;
using testing::TempDir;

constexpr ModifiedTime kTime{1'700'000'000, 500};

// What a call of `shared` served: the tag written into the manifest and the record's time.
struct Served {
    int tag;
    ModifiedTime time;
    friend bool operator==(const Served&, const Served&) = default;
};

std::ostream& operator<<(std::ostream& out, const Served& s) {
    return out << "tag " << s.tag << " at " << s.time.seconds << "s " << s.time.nanoseconds << "ns";
}

// A manifest tagged by its one key `tag<N>`, with the given modification time.
void write_manifest(const std::string& path, int tag, ModifiedTime time) {
    testing::write_file(path, "tag" + std::to_string(tag) + " = 1\n");
    testing::set_modified_time(path, time);
}

Served served() {
    return JorvManifest::shared([](const JorvManifest& record) {
        for (int tag = 0; tag < 100; ++tag) {
            if (record.manifest.root().find("tag" + std::to_string(tag)) != nullptr) {
                return Served{tag, record.modified_time};
            }
        }
        return Served{-1, record.modified_time};
    });
}

// Puts a directory, which cannot be read, where the manifest was, with the manifest's old
// time: only a cached record can still serve the path.
void make_unreadable(const std::string& path, ModifiedTime time) {
    std::filesystem::remove_all(path);
    ::mkdir(path.c_str(), 0755);
    testing::set_modified_time(path, time);
}

TEST(ManifestCache, HitReadsNothing) {
    TempDir dir;
    const std::string manifest = dir / "Cargo.toml";
    write_manifest(manifest, 1, kTime);
    testing::set_manifest_dir(dir.path());
    EXPECT_EQ(served(), (Served{1, kTime}));

    make_unreadable(manifest, kTime);
    EXPECT_EQ(served(), (Served{1, kTime}));

    std::filesystem::remove_all(manifest);
    testing::write_file(manifest, "not toml");
    testing::set_modified_time(manifest, kTime);
    EXPECT_EQ(served(), (Served{1, kTime}));

    // A rewrite that keeps the time goes unnoticed.
    write_manifest(manifest, 2, kTime);
    EXPECT_EQ(served(), (Served{1, kTime}));
}

TEST(ManifestCache, AnyChangeOfTheTimeRereads) {
    TempDir dir;
    const std::string manifest = dir / "Cargo.toml";
    write_manifest(manifest, 0, kTime);
    testing::set_manifest_dir(dir.path());
    EXPECT_EQ(served(), (Served{0, kTime}));

    const ModifiedTime times[] = {
        {kTime.seconds + 10, kTime.nanoseconds},  // later
        {kTime.seconds - 10, kTime.nanoseconds},  // earlier
        {kTime.seconds - 10, kTime.nanoseconds + 1},
        {kTime.seconds - 10, kTime.nanoseconds},
    };
    int tag = 0;
    for (const ModifiedTime& time : times) {
        ++tag;
        SCOPED_TRACE(tag);
        write_manifest(manifest, tag, time);
        EXPECT_EQ(served(), (Served{tag, time}));
        EXPECT_EQ(served(), (Served{tag, time}));
    }
}

TEST(ManifestCache, PathsWithEqualComponentsShareARecord) {
    TempDir dir;
    ::mkdir((dir / "pkg").c_str(), 0755);
    ::mkdir((dir / "pkg/sub").c_str(), 0755);
    ::mkdir((dir / "other").c_str(), 0755);
    ASSERT_EQ(::symlink((dir / "pkg").c_str(), (dir / "link").c_str()), 0);
    write_manifest(dir / "pkg/Cargo.toml", 1, kTime);
    write_manifest(dir / "other/Cargo.toml", 2, kTime);

    testing::set_manifest_dir(dir / "pkg");
    EXPECT_EQ(served(), (Served{1, kTime}));
    testing::set_manifest_dir(dir / "other");
    EXPECT_EQ(served(), (Served{2, kTime}));
    make_unreadable(dir / "pkg/Cargo.toml", kTime);

    for (const std::string shared : {"pkg/", "pkg//", "./pkg", "pkg/./", "/pkg"}) {
        SCOPED_TRACE(shared);
        testing::set_manifest_dir(dir.path() + "/" + shared);
        EXPECT_EQ(served(), (Served{1, kTime}));
    }
    for (const std::string own : {"pkg/sub/..", "link"}) {
        SCOPED_TRACE(own);
        testing::set_manifest_dir(dir / own);
        EXPECT_EQ(panic_message([] { served(); }),
                  "Unable to read cargo manifest: " + (dir / own) + "/Cargo.toml");
    }
}

// A relative path is one key whatever the current directory; a leading "./" makes another.
TEST(ManifestCache, RelativePathsKeepTheirLeadingDot) {
    TempDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // A time that no other test uses, so no record that another test left under a relative key
    // can serve this directory's manifest.
    const ModifiedTime time{123, 456};
    write_manifest(dir / "Cargo.toml", 1, time);
    testing::set_manifest_dir("");
    EXPECT_EQ(served(), (Served{1, time}));
    make_unreadable(dir / "Cargo.toml", time);
    testing::set_manifest_dir("");
    EXPECT_EQ(served(), (Served{1, time}));
    testing::set_manifest_dir(".");
    EXPECT_EQ(panic_message([] { served(); }), "Unable to read cargo manifest: ./Cargo.toml");
    std::filesystem::current_path(previous);
}

TEST(ManifestCache, AManifestThatStopsParsingFailsUntilMended) {
    TempDir dir;
    const std::string manifest = dir / "Cargo.toml";
    write_manifest(manifest, 1, kTime);
    testing::set_manifest_dir(dir.path());
    EXPECT_EQ(served(), (Served{1, kTime}));

    testing::write_file(manifest, "tag2 = ");
    testing::set_modified_time(manifest, {kTime.seconds + 1, 0});
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(panic_message([] { served(); }), "Failed to parse cargo manifest: " + manifest);
    }
    // The old record stayed: with its time back, the broken file is served from it.
    testing::set_modified_time(manifest, kTime);
    EXPECT_EQ(served(), (Served{1, kTime}));

    write_manifest(manifest, 3, {kTime.seconds + 2, 0});
    EXPECT_EQ(served(), (Served{3, {kTime.seconds + 2, 0}}));
}

TEST(ManifestCache, ADeletedManifestPanicsBeforeTheCacheIsConsulted) {
    TempDir dir;
    const std::string manifest = dir / "Cargo.toml";
    write_manifest(manifest, 1, kTime);
    testing::set_manifest_dir(dir.path());
    EXPECT_EQ(served(), (Served{1, kTime}));

    ::unlink(manifest.c_str());
    EXPECT_EQ(panic_message([] { served(); }), "Cargo manifest does not exist at path " + manifest);
    make_unreadable(manifest, kTime);
    EXPECT_EQ(served(), (Served{1, kTime}));
}

TEST(ManifestCache, AFailingFunctionLeavesTheCacheUsable) {
    TempDir dir;
    const std::string manifest = dir / "Cargo.toml";
    write_manifest(manifest, 1, kTime);
    testing::set_manifest_dir(dir.path());
    const auto fail = [](const JorvManifest&) -> int { throw std::runtime_error("from f"); };

    EXPECT_THROW(JorvManifest::shared(fail), std::runtime_error);  // on a miss
    // The record of the failed miss is in place; a hit fails the same way.
    make_unreadable(manifest, kTime);
    EXPECT_EQ(served(), (Served{1, kTime}));
    EXPECT_THROW(JorvManifest::shared(fail), std::runtime_error);

    // A miss takes the write lock, which a leaked hold would block forever.
    std::filesystem::remove_all(manifest);
    write_manifest(manifest, 2, {kTime.seconds + 1, 0});
    EXPECT_EQ(served(), (Served{2, {kTime.seconds + 1, 0}}));

    int calls = 0;
    JorvManifest::shared([&](const JorvManifest&) { ++calls; });
    EXPECT_EQ(calls, 1);
}

TEST(ManifestCache, EnvironmentFaultsPanicFirst) {
    ::unsetenv("CARGO_MANIFEST_DIR");
    EXPECT_EQ(panic_message([] { served(); }), "CARGO_MANIFEST_DIR is not defined.");
}

}  // namespace
}  // namespace jorv::macro_utils
