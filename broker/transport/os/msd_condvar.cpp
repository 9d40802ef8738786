#include "broker/transport/os/msd_condvar.h"

#include <chrono>

#include "platform/debug_sink.h"
#include "platform/wait_result.h"

int MSD_CondVar::signal()
{
    // Notified under the lock, so the waiter cannot return and destroy the
    // condition variable before the notification is done with it.
    std::lock_guard lock(mutex_);
    signalled_ = true;
    changed_.notify_one();
    return 0;
}

BOOL MSD_CondVar::wait(MSD_Mutex& mutex, DWORD milliseconds)
{
    mutex.unlock();
    bool woken;
    {
        std::unique_lock lock(mutex_);
        auto isSignalled = [this] { return signalled_; };
        if (milliseconds == INFINITE) {
            changed_.wait(lock, isSignalled);
            woken = true;
        } else {
            woken = changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), isSignalled);
        }
        if (woken) signalled_ = false;
    }
    mutex.lock();
    if (woken) return TRUE;
    OutputDebugStringA("*** MSD_CondVar::wait() returns FALSE\n");
    return FALSE;
}
