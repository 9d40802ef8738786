// An event object: signalled or not; an auto-reset event releases one waiter
// and turns itself off, a manual-reset event stays on until reset.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/wait_result.h"

#ifdef _WIN32
#include <windows.h>

// On Windows the event is the system's own; an OVERLAPPED takes its handle.
class Event {
public:
    enum class Reset { Manual, Automatic };

    Event(Reset reset, bool initiallySignalled)
        : handle_(CreateEventA(nullptr, reset == Reset::Manual, initiallySignalled, nullptr))
    {
    }
    ~Event()
    {
        if (handle_ != nullptr) CloseHandle(handle_);
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set() { SetEvent(handle_); }
    void ResetEvent() { ::ResetEvent(handle_); }
    DWORD Wait(DWORD milliseconds) { return WaitForSingleObject(handle_, milliseconds); }
    // What an OVERLAPPED's hEvent holds for this event.
    HANDLE ForOverlapped() const { return handle_; }

private:
    HANDLE handle_;
};
#else
class Event {
public:
    enum class Reset { Manual, Automatic };

    Event(Reset reset, bool initiallySignalled) : automatic_(reset == Reset::Automatic), signalled_(initiallySignalled) {}

    void Set();
    void ResetEvent();
    // WAIT_OBJECT_0 when signalled within `milliseconds` (INFINITE waits for ever),
    // WAIT_TIMEOUT otherwise.
    DWORD Wait(DWORD milliseconds);
    // What an OVERLAPPED's hEvent holds for this event.
    Event* ForOverlapped() { return this; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const bool automatic_;
    bool signalled_;
};
#endif
