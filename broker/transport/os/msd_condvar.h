// The broker's condition variable, made as an auto-reset event: a signal given
// before anyone waits is kept for the next waiter, and each signal wakes one.
#pragma once

#include <condition_variable>
#include <mutex>

#include "broker/transport/os/os_mutex.h"
#include "platform/windows_types.h"

class MSD_CondVar {
public:
    MSD_CondVar() = default;
    MSD_CondVar(const MSD_CondVar&) = delete;
    MSD_CondVar& operator=(const MSD_CondVar&) = delete;

    // Wakes one waiter, or the next one to wait; 0 (1 would be a failure).
    // A woken waiter may destroy the condition variable at once.
    int signal();

    // The caller holds `mutex` once. Releases it, waits for a signal for up to
    // `milliseconds` (all ones: no limit), and takes it back before returning.
    // TRUE when signalled; FALSE on time-out, with a line on the debugger output.
    BOOL wait(MSD_Mutex& mutex, DWORD milliseconds);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_ = false;
};
