// A reader-writer lock whose exclusive hold can turn into a shared hold with no moment in
// between at which the lock is free (std::shared_mutex offers no such downgrade).
#pragma once

#include <condition_variable>
#include <mutex>

namespace jorv::macro_utils {

/// Many shared holders or one exclusive holder. Waiting writers keep new readers out, so a
/// steady stream of readers cannot starve a writer.
class RwLock {
public:
    void lock_shared();
    void unlock_shared();
    void lock();
    void unlock();
    /// Turns the caller's exclusive hold into a shared hold without releasing the lock.
    void downgrade();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int readers_ = 0;
    int waiting_writers_ = 0;
    bool writer_ = false;
};

/// A shared hold, released when the guard dies (also while an exception passes).
class SharedLock {
public:
    explicit SharedLock(RwLock& lock) : lock_(&lock) { lock.lock_shared(); }
    SharedLock(SharedLock&& other) noexcept : lock_(other.lock_) { other.lock_ = nullptr; }
    SharedLock& operator=(SharedLock&&) = delete;
    ~SharedLock() {
        if (lock_ != nullptr) lock_->unlock_shared();
    }

private:
    friend class ExclusiveLock;
    struct Adopt {};
    SharedLock(RwLock& lock, Adopt) : lock_(&lock) {}

    RwLock* lock_;
};

/// An exclusive hold, released when the guard dies unless it was downgraded.
class ExclusiveLock {
public:
    explicit ExclusiveLock(RwLock& lock) : lock_(&lock) { lock.lock(); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;
    ~ExclusiveLock() {
        if (lock_ != nullptr) lock_->unlock();
    }

    /// Hands the hold over to a shared guard, downgraded in place.
    SharedLock downgrade() && {
        RwLock& lock = *lock_;
        lock_ = nullptr;
        lock.downgrade();
        return SharedLock(lock, SharedLock::Adopt{});
    }

private:
    RwLock* lock_;
};

}  // namespace jorv::macro_utils
