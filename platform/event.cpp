#include "platform/event.h"

#include <chrono>

// Notifies with the lock held: a woken waiter may destroy the event as soon
// as it returns, so the event must not be touched after the lock is released.
void Event::Set()
{
    std::lock_guard lock(mutex_);
    signalled_ = true;
    if (automatic_)
        changed_.notify_one();
    else
        changed_.notify_all();
}

void Event::ResetEvent()
{
    std::lock_guard lock(mutex_);
    signalled_ = false;
}

DWORD Event::Wait(DWORD milliseconds)
{
    std::unique_lock lock(mutex_);
    auto isSignalled = [this] { return signalled_; };
    if (milliseconds == INFINITE)
        changed_.wait(lock, isSignalled);
    else if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), isSignalled))
        return WAIT_TIMEOUT;
    if (automatic_) signalled_ = false;
    return WAIT_OBJECT_0;
}
