// A wait set: up to 16 sockets of the layer, waited on together for the
// network events of their interest. The set refers to its members without
// owning them; a member is taken out (clear) before it is closed. Sockets are
// in blocking mode whenever no wait is under way. One thread at a time uses a
// set.
#pragma once

#include <cstdint>

#include "broker/transport/os/os_limits.h"
#include "broker/transport/os/os_memory.h"
#include "broker/transport/os/os_status.h"
#include "broker/transport/os/qv_net.h"

// What a member is added for, and the type a poll asks about.
inline constexpr uint32_t MSD_WAIT_READ = 1;
inline constexpr uint32_t MSD_WAIT_WRITE = 2;
inline constexpr uint32_t MSD_WAIT_BOTH = 3;

// The network events a read and a write interest add to a member.
inline constexpr uint32_t kWaitReadEvents = QVNET_EVENT_READ | QVNET_EVENT_ACCEPT | QVNET_EVENT_CLOSE;
inline constexpr uint32_t kWaitWriteEvents = QVNET_EVENT_WRITE | QVNET_EVENT_CONNECT;

class MSD_WaitSet : public BrokerAllocated {
public:
    // An empty set in *set. QVNET_E_NULL_WAIT_SET_OUT for a null out-pointer,
    // QVNET_E_FAILED without memory.
    static qvOSStatus create(MSD_WaitSet** set);

    // Adds `handle` for `interest` (read 1: read, accept and close events;
    // write 2: write and connect; 3 both). A member stays in its slot and gains
    // the interest. QVNET_E_BAD_INTEREST for another interest, QVOS_E_FAILED
    // when all 16 slots are taken.
    static qvOSStatus add(MSD_WaitSet* set, qvNetHandle* handle, uint32_t interest);

    // Takes every member out, its interest back to 0.
    static qvOSStatus clear(MSD_WaitSet* set);

    // Whether a member's interest is met now, without waiting: 1 or 0, or a
    // status (QVNET_E_BAD_INTEREST for a type other than 1 or 2, bad handle for
    // a handle that is no member or a closed socket).
    static uint32_t poll(MSD_WaitSet* set, qvNetHandle* handle, uint32_t type);

    // Waits until some member's interest is met (0), for up to *seconds (null:
    // no limit; a negative time-out as 0). An empty set answers 0 at once.
    // QVNET_E_WAIT_TIMEOUT when the time passed; bad handle when a member's
    // socket is closed; QVOS_E_SYSTEM when the wait failed.
    static qvOSStatus wait(MSD_WaitSet* set, const int32_t* seconds);
    // wait with the limit in milliseconds, for callers whose time-outs are
    // scaled below a second.
    static qvOSStatus wait_milliseconds(MSD_WaitSet* set, const int64_t* milliseconds);

    // Clears and frees *set and nulls it; QVNET_E_NULL_WAIT_SET for a null
    // pointer or set.
    static qvOSStatus destroy(MSD_WaitSet** set);

private:
    MSD_WaitSet() = default;

    // The slot of a member; null when `handle` is none.
    qvNetHandle** slotOf(const qvNetHandle* handle);

    qvNetHandle* members_[kOSWaitSetSlots] = {};
};
