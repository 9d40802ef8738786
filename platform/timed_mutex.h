// A mutex whose lock can give up at a deadline, built from a plain mutex and
// a condition variable. The standard timed mutex waits in a call that the
// race detector does not see, so that every lock taken through it reads as
// no lock at all; this one waits only in calls it sees.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class TimedMutex {
public:
    TimedMutex() = default;
    TimedMutex(const TimedMutex&) = delete;
    TimedMutex& operator=(const TimedMutex&) = delete;

    void lock()
    {
        std::unique_lock guard(state_);
        free_.wait(guard, [this] { return !held_; });
        held_ = true;
    }
    bool try_lock()
    {
        std::lock_guard guard(state_);
        if (held_) return false;
        held_ = true;
        return true;
    }
    // False when the mutex was still held at `deadline`.
    template <class Clock, class Duration>
    bool try_lock_until(const std::chrono::time_point<Clock, Duration>& deadline)
    {
        std::unique_lock guard(state_);
        if (!free_.wait_until(guard, deadline, [this] { return !held_; })) return false;
        held_ = true;
        return true;
    }
    void unlock()
    {
        {
            std::lock_guard guard(state_);
            held_ = false;
        }
        free_.notify_one();
    }

private:
    std::mutex state_;
    std::condition_variable free_;
    bool held_ = false;  // guarded by state_
};
