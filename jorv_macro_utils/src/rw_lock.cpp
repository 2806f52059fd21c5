#include "rw_lock.hpp"

namespace jorv::macro_utils {

void RwLock::lock_shared() {
    std::unique_lock guard(mutex_);
    changed_.wait(guard, [this] { return !writer_ && waiting_writers_ == 0; });
    ++readers_;
}

void RwLock::unlock_shared() {
    std::lock_guard guard(mutex_);
    if (--readers_ == 0) changed_.notify_all();
}

void RwLock::lock() {
    std::unique_lock guard(mutex_);
    ++waiting_writers_;
    changed_.wait(guard, [this] { return !writer_ && readers_ == 0; });
    --waiting_writers_;
    writer_ = true;
}

void RwLock::unlock() {
    std::lock_guard guard(mutex_);
    writer_ = false;
    changed_.notify_all();
}

void RwLock::downgrade() {
    std::lock_guard guard(mutex_);
    writer_ = false;
    readers_ = 1;
    // Waiting writers still see a reader; only waiting readers may now proceed, and they too wait
    // while a writer is queued.
    changed_.notify_all();
}

}  // namespace jorv::macro_utils
