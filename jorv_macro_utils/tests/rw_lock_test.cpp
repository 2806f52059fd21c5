#include "rw_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace jorv::macro_utils {
namespace {

using namespace std::chrono_literals;

TEST(RwLock, WritersExcludeEveryone) {
    RwLock lock;
    long counter = 0;
    std::atomic<int> readers_inside = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if ((i + t) % 4 == 0) {
                    ExclusiveLock hold(lock);
                    EXPECT_EQ(readers_inside.load(), 0);
                    ++counter;
                } else {
                    SharedLock hold(lock);
                    ++readers_inside;
                    [[maybe_unused]] volatile long seen = counter;
                    --readers_inside;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counter, 8 * 500);
}

// A writer that queues while another thread holds the lock exclusively must not get in between
// the downgrade and the end of the resulting read hold.
TEST(RwLock, DowngradeLeavesNoFreeMoment) {
    RwLock lock;
    std::atomic<bool> writer_in = false;
    std::atomic<bool> released = false;
    ExclusiveLock exclusive(lock);
    std::thread writer([&] {
        ExclusiveLock hold(lock);
        EXPECT_TRUE(released.load());
        writer_in = true;
    });
    std::this_thread::sleep_for(20ms);
    {
        SharedLock shared = std::move(exclusive).downgrade();
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(writer_in.load());
        released = true;
    }
    writer.join();
    EXPECT_TRUE(writer_in.load());
}

// Two readers inside at once: each waits for the other before leaving.
TEST(RwLock, ReadersShare) {
    RwLock lock;
    std::atomic<int> inside = 0;
    auto reader = [&] {
        SharedLock hold(lock);
        ++inside;
        while (inside.load() < 2) std::this_thread::yield();
    };
    std::thread a(reader);
    std::thread b(reader);
    a.join();
    b.join();
}

TEST(RwLock, GuardsReleaseWhenAnExceptionPasses) {
    RwLock lock;
    EXPECT_THROW(
        {
            ExclusiveLock hold(lock);
            throw 1;
        },
        int);
    EXPECT_THROW(
        {
            ExclusiveLock hold(lock);
            SharedLock shared = std::move(hold).downgrade();
            throw 2;
        },
        int);
    ExclusiveLock again(lock);  // would wait forever if a hold had leaked
}

}  // namespace
}  // namespace jorv::macro_utils
