// Finding, timing and reading the manifest file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "jorv_manifest.hpp"
#include "temp_dir.hpp"

namespace jorv::macro_utils {
namespace {

using testing::panic_message;
using testing::TempDir;
using testing::write_file;

// Unsetting the variable changes the environment of the whole process, so the tests below that
// need it set it again before their first call.
TEST(GetManifestPath, PanicsWithoutTheVariable) {
    ::unsetenv("CARGO_MANIFEST_DIR");
    EXPECT_EQ(panic_message([] { JorvManifest::get_manifest_path(); }),
              "CARGO_MANIFEST_DIR is not defined.");
}

// Three layouts in which a status query succeeds: a plain file, a link to a file, and a directory
// named Cargo.toml. The path is only checked for existence here; whether it can be read is left to
// `read_manifest`, which panics on a directory.
TEST(GetManifestPath, JoinsAndAcceptsAnyExistingEntry) {
    TempDir dir;
    write_file(dir / "Cargo.toml", "");
    // The directory already ends in slashes, so the join must neither add one nor fold the two
    // into one. The result is compared as text, with both slashes still in it.
    testing::set_manifest_dir(dir.path() + "//");
    EXPECT_EQ(JorvManifest::get_manifest_path(), dir.path() + "//Cargo.toml");

    // A link to a file, and a directory standing where the file should be, both exist.
    ::mkdir((dir / "linked").c_str(), 0755);
    ASSERT_EQ(::symlink((dir / "Cargo.toml").c_str(), (dir / "linked/Cargo.toml").c_str()), 0);
    testing::set_manifest_dir(dir / "linked");
    EXPECT_EQ(JorvManifest::get_manifest_path(), dir / "linked/Cargo.toml");

    ::mkdir((dir / "d").c_str(), 0755);
    ::mkdir((dir / "d/Cargo.toml").c_str(), 0755);
    testing::set_manifest_dir(dir / "d");
    EXPECT_EQ(JorvManifest::get_manifest_path(), dir / "d/Cargo.toml");
}

// Four ways for the query to fail, all ending in the same panic: a link whose target is missing,
// an existing directory without a manifest, a regular file used as a directory, and a directory
// that does not exist. The second case has a name that is not UTF-8, so its message shows U+FFFD
// (EF BF BD) in place of the byte E9.
TEST(GetManifestPath, PanicsWhenTheStatusCannotBeQueried) {
    TempDir dir;
    write_file(dir / "file", "");
    ::mkdir((dir / "dangling").c_str(), 0755);
    ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling/Cargo.toml").c_str()), 0);
    ::mkdir((dir / "\xE9").c_str(), 0755);
    const struct {
        std::string directory;
        std::string shown;
    } cases[] = {
        {dir / "dangling", dir / "dangling/Cargo.toml"},
        {dir / "\xE9", dir / "\xEF\xBF\xBD/Cargo.toml"},
        {dir / "file", dir / "file/Cargo.toml"},
        {dir / "missing", dir / "missing/Cargo.toml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        testing::set_manifest_dir(c.directory);
        EXPECT_EQ(panic_message([] { JorvManifest::get_manifest_path(); }),
                  "Cargo manifest does not exist at path " + c.shown);
    }
}

// The link and its target get different times, so the result tells which of the two was queried: a
// query of the link itself would give 1000 s and 1 ns. The nanoseconds use all nine digits, so
// rounding to microseconds or coarser would show as well.
TEST(GetManifestModifiedTime, FollowsLinksAtFullResolution) {
    TempDir dir;
    write_file(dir / "target.toml", "");
    ASSERT_EQ(::symlink((dir / "target.toml").c_str(), (dir / "Cargo.toml").c_str()), 0);
    testing::set_modified_time(dir / "target.toml", {1'600'000'000, 123'456'789});
    testing::set_modified_time(dir / "Cargo.toml", {1'000, 1});  // the link itself

    const Expected<ModifiedTime, IoError> time =
        JorvManifest::get_manifest_modified_time(dir / "Cargo.toml");
    ASSERT_TRUE(time);
    EXPECT_EQ(*time, (ModifiedTime{1'600'000'000, 123'456'789}));
}

TEST(GetManifestModifiedTime, ReturnsTheOperatingSystemError) {
    TempDir dir;
    write_file(dir / "file", "");
    // The 300-character name is longer than the 255 bytes that common Linux file systems allow for
    // one path component, which makes the query fail with ENAMETOOLONG rather than ENOENT.
    const struct {
        std::string path;
        int code;
        const char* kind;
    } cases[] = {
        {dir / "missing/Cargo.toml", ENOENT, "NotFound"},
        {dir / "file/Cargo.toml", ENOTDIR, "NotADirectory"},
        {dir.path() + "/" + std::string(300, 'x'), ENAMETOOLONG, "InvalidFilename"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const Expected<ModifiedTime, IoError> time =
            JorvManifest::get_manifest_modified_time(c.path);
        ASSERT_FALSE(time);
        EXPECT_EQ(time.error(), IoError::os(c.code));
        EXPECT_EQ(time.error().kind(), c.kind);
    }
    EXPECT_EQ(IoError::os(ENOENT).describe(),
              "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }");
    // The kind is derived from the error number alone, so these rows need no real failure.
    // EOVERFLOW stands for the numbers without a kind of their own, which fall back to
    // "Uncategorized".
    EXPECT_EQ(IoError::os(EACCES).kind(), "PermissionDenied");
    EXPECT_EQ(IoError::os(ELOOP).kind(), "FilesystemLoop");
    EXPECT_EQ(IoError::os(EOVERFLOW).kind(), "Uncategorized");
    // Names as the Rust of today prints them (two were renamed or added over time).
    EXPECT_EQ(IoError::os(EDQUOT).kind(), "QuotaExceeded");
    EXPECT_EQ(IoError::os(EOPNOTSUPP).kind(), "Unsupported");
}

// Nanoseconds must lie in 0 to 999,999,999, while seconds may be negative for times before 1970.
// The fraction counts forward from the second: -5 s with 999,999,999 ns is one nanosecond past -5
// + 0.999999998, not a time before -5.
TEST(ModifiedTimeFrom, RejectsNanosecondsFromOneSecondUp) {
    const Expected<ModifiedTime, IoError> last = modified_time_from({-5, 999'999'999});
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, (ModifiedTime{-5, 999'999'999}));
    EXPECT_EQ(expect_modified_time(last), (ModifiedTime{-5, 999'999'999}));

    // The nearest value outside the range on each side. They are rejected, not carried into the
    // seconds: 7 s with 1,000,000,000 ns does not become 8 s.
    for (long nanoseconds : {1'000'000'000L, -1L}) {
        const Expected<ModifiedTime, IoError> time = modified_time_from({7, nanoseconds});
        ASSERT_FALSE(time);
        EXPECT_EQ(time.error(), IoError::invalid_data("invalid timestamp"));
        EXPECT_EQ(panic_message([&] { expect_modified_time(time); }),
                  "The Cargo.toml should have a modified time: "
                  "Custom { kind: InvalidData, error: \"invalid timestamp\" }");
    }
    // The error converts to a failed `Expected` on its own. An error with a system code prints in
    // the "Os" form, one made by `invalid_data` in the "Custom" form.
    EXPECT_EQ(panic_message([] { expect_modified_time(IoError::os(ENOENT)); }),
              "The Cargo.toml should have a modified time: "
              "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }");
}

// An empty file is a valid document with an empty root. A leading byte-order mark has to be
// skipped, or the table header after it would not be recognised.
TEST(ReadManifest, ParsesWholeDocuments) {
    TempDir dir;
    const struct {
        const char* name;
        std::string_view text;
        bool has_dependencies;
    } cases[] = {
        {"empty", "", false},
        {"plain", "[dependencies]\njorv = \"1\"\n", true},
        {"byte-order mark", "\xEF\xBB\xBF[dependencies]\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir / "Cargo.toml", c.text);
        const toml::Document document = JorvManifest::read_manifest(dir / "Cargo.toml");
        EXPECT_EQ(document.root().find("dependencies") != nullptr, c.has_dependencies);
    }
}

TEST(ReadManifest, PanicsWithTheReadOrParseMessage) {
    TempDir dir;
    ::mkdir((dir / "directory").c_str(), 0755);
    write_file(dir / "latin1.toml", "name = \"caf\xE9\"\n");
    write_file(dir / "duplicate.toml", "a = 1\na = 2\n");
    write_file(dir / "unterminated.toml", "a = \"b\n");
    ::mkdir((dir / "\xFF").c_str(), 0755);
    write_file(dir / "\xFF/Cargo.toml", "[");
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {dir / "directory", "Unable to read cargo manifest: " + (dir / "directory")},
        {dir / "missing", "Unable to read cargo manifest: " + (dir / "missing")},
        {dir / "latin1.toml", "Unable to read cargo manifest: " + (dir / "latin1.toml")},
        {dir / "duplicate.toml", "Failed to parse cargo manifest: " + (dir / "duplicate.toml")},
        {dir / "unterminated.toml",
         "Failed to parse cargo manifest: " + (dir / "unterminated.toml")},
        {dir / "\xFF/Cargo.toml",
         "Failed to parse cargo manifest: " + (dir / "\xEF\xBF\xBD/Cargo.toml")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(panic_message([&] { JorvManifest::read_manifest(c.path); }), c.message);
    }
}

// A file that never ends is a read failure, whether the size limit of the read or the memory
// limit of the process stops it.
std::string read_endless_file() {
    const TempDir dir;
    const std::string path = dir / "Cargo.toml";
    // Reading /dev/zero yields zero bytes without end, so only a limit can stop the read. A failed
    // setup is returned as text, which makes the comparison in the calling test fail with the
    // reason.
    if (::symlink("/dev/zero", path.c_str()) != 0) return "symlink failed";
    const std::string message = panic_message([&] { JorvManifest::read_manifest(path); });
    // The temporary path is known only in here, so the expected message is reduced to a fixed
    // phrase. Any other message is returned whole and shows up in the failed comparison.
    return message == "Unable to read cargo manifest: " + path ? "read failure" : message;
}

TEST(ReadManifest, AnEndlessFileIsAReadFailure) {
    // The child's memory limit is only a safety net, far above the size limit.
    EXPECT_EQ(testing::in_child(std::size_t{4} << 30, read_endless_file), "read failure");
}

// With 64 MiB the allocation fails during the read, and that failure must surface as the usual
// panic message instead of an escaping exception. ASan reserves far more address space than this
// for itself, hence the skip.
TEST(ReadManifest, RunningOutOfMemoryWhileReadingIsAReadFailure) {
    if (!testing::can_limit_address_space()) GTEST_SKIP() << "no memory limit under ASan";
    EXPECT_EQ(testing::in_child(std::size_t{64} << 20, read_endless_file), "read failure");
}

// The file is closed before the panic: no descriptor is left open after many failures.
TEST(ReadManifest, ClosesTheFileBeforeItPanics) {
    TempDir dir;
    // The text is incomplete, so each call gets past opening and reading and fails in the parser.
    write_file(dir / "Cargo.toml", "a = ");
    // `dup` returns the lowest free descriptor number, which makes it a probe. A single leaked
    // file would occupy the number `before`, and the second probe would then return a higher one.
    const int before = ::dup(0);
    ::close(before);
    for (int i = 0; i < 100; ++i)
        panic_message([&] { JorvManifest::read_manifest(dir / "Cargo.toml"); });
    const int after = ::dup(0);
    ::close(after);
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace jorv::macro_utils
