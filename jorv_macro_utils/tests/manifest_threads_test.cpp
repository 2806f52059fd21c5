// Many threads calling the cache while the manifest changes under them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "jorv_manifest.hpp"
#include "temp_dir.hpp"

namespace jorv::macro_utils {
namespace {

constexpr std::int64_t kBase = 1'600'000'000;

// Version `v` of the manifest holds the key `v<v>` and has the time kBase + v seconds; it
// replaces the previous version in one rename, so each status query sees one whole version.
void publish(const testing::TempDir& dir, int version) {
    const std::string next = dir / "next.toml";
    testing::write_file(next, "v" + std::to_string(version) + " = 1\n");
    testing::set_modified_time(next, {kBase + version, 0});
    ASSERT_EQ(std::rename(next.c_str(), (dir / "Cargo.toml").c_str()), 0);
}

struct Served {
    int content;  // the version whose text the record holds
    int time;     // the version whose time the record holds
};

Served served(int versions) {
    return JorvManifest::shared([versions](const JorvManifest& record) {
        Served s{-1, static_cast<int>(record.modified_time.seconds - kBase)};
        for (int v = 0; v <= versions; ++v) {
            if (record.manifest.root().find("v" + std::to_string(v)) != nullptr) s.content = v;
        }
        return s;
    });
}

TEST(ManifestCacheThreads, EveryCallIsServedARecordOfTheTimeItSaw) {
    constexpr int kVersions = 150;
    constexpr int kThreads = 8;
    testing::TempDir dir;
    publish(dir, 0);
    testing::set_manifest_dir(dir.path());

    std::atomic<bool> done = false;
    std::vector<std::thread> readers;
    for (int t = 0; t < kThreads; ++t) {
        readers.emplace_back([&] {
            int last_time = 0;
            int calls = 0;
            for (bool finished = false; !finished;) {
                finished = done.load();
                const Served s = served(kVersions);
                ++calls;
                // The text is read after the time was queried, so it is never older; and a
                // thread's own calls see the file's versions in order.
                EXPECT_GE(s.content, s.time);
                EXPECT_GE(s.time, last_time);
                last_time = s.time;
            }
            EXPECT_EQ(last_time, kVersions);
            EXPECT_GT(calls, 0);
        });
    }
    for (int v = 1; v <= kVersions; ++v) {
        publish(dir, v);
        std::this_thread::yield();
    }
    done = true;
    for (std::thread& reader : readers) reader.join();

    const Served last = served(kVersions);
    EXPECT_EQ(last.content, kVersions);
    EXPECT_EQ(last.time, kVersions);
}

}  // namespace
}  // namespace jorv::macro_utils
