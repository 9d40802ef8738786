// An event object: signalled or not; an auto-reset event releases one waiter
// and turns itself off, a manual-reset event stays on until reset.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/wait_result.h"

class Event {
public:
    enum class Reset { Manual, Automatic };

    Event(Reset reset, bool initiallySignalled) : automatic_(reset == Reset::Automatic), signalled_(initiallySignalled) {}

    void Set();
    void ResetEvent();
    // WAIT_OBJECT_0 when signalled within `milliseconds` (INFINITE waits for ever),
    // WAIT_TIMEOUT otherwise.
    DWORD Wait(DWORD milliseconds);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const bool automatic_;
    bool signalled_;
};
