// The broker's thread-local slot: one pointer per thread, null until that
// thread stores one.
#pragma once

#include "platform/thread_local_slot.h"

class MSD_Tls {
public:
    MSD_Tls() = default;
    MSD_Tls(const MSD_Tls&) = delete;
    MSD_Tls& operator=(const MSD_Tls&) = delete;

    // False when the system had no slot left; get then answers null, set fails.
    bool valid() const { return slot_.valid(); }
    void* get() const { return slot_.Get(); }
    bool set(void* value) { return slot_.Set(value); }

private:
    ThreadLocalSlot slot_;
};
