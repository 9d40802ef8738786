// A critical section: a recursive lock that its owning thread may enter again.
// Satisfies BasicLockable, so std::lock_guard and std::unique_lock hold it.
#pragma once

#include <mutex>

class CriticalSection {
public:
    void Enter() { mutex_.lock(); }
    // Returns false at once when another thread holds the section.
    bool TryEnter() { return mutex_.try_lock(); }
    void Leave() { mutex_.unlock(); }

    void lock() { Enter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex mutex_;
};
