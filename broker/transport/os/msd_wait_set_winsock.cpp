#include "broker/transport/os/msd_wait_set.h"

#include <winsock2.h>

#include <algorithm>

#include "broker/transport/os/net_error_map.h"

// The layer's network events are the system's own bits.
static_assert(QVNET_EVENT_READ == FD_READ && QVNET_EVENT_WRITE == FD_WRITE && QVNET_EVENT_ACCEPT == FD_ACCEPT &&
              QVNET_EVENT_CONNECT == FD_CONNECT && QVNET_EVENT_CLOSE == FD_CLOSE);

namespace {

SOCKET SystemOf(const qvNetHandle* member) { return static_cast<SOCKET>(member->socket); }

// Selects the member's interest onto its event, which puts its socket into
// non-blocking mode.
qvOSStatus Select(qvNetHandle* member)
{
    if (WSAEventSelect(SystemOf(member), static_cast<WSAEVENT>(member->event), static_cast<long>(member->interest)) != 0)
        return qvNetMapLastError(qvNetOperation::Select);
    return QVOS_OK;
}

// Switches the member's selection off and its socket back to blocking mode.
qvOSStatus Deselect(qvNetHandle* member)
{
    u_long nonBlocking = 0;
    if (WSAEventSelect(SystemOf(member), static_cast<WSAEVENT>(member->event), 0) != 0 ||
        ioctlsocket(SystemOf(member), FIONBIO, &nonBlocking) != 0)
        return QVOS_E_FAILED;
    return QVOS_OK;
}

}  // namespace

uint32_t MSD_WaitSet::poll(MSD_WaitSet* set, qvNetHandle* handle, uint32_t type)
{
    if (set == nullptr) return QVNET_E_NULL_WAIT_SET;
    if (type != MSD_WAIT_READ && type != MSD_WAIT_WRITE) return QVNET_E_BAD_INTEREST;
    if (handle == nullptr || set->slotOf(handle) == nullptr) return QVNET_E_BAD_HANDLE;
    // A readiness test without waiting: a select of no time, which leaves the
    // socket's mode alone (an event selection is signalled asynchronously).
    fd_set readable;
    fd_set writable;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    if (handle->interest & kWaitReadEvents) FD_SET(SystemOf(handle), &readable);
    if (handle->interest & kWaitWriteEvents) FD_SET(SystemOf(handle), &writable);
    timeval now{0, 0};
    const int ready = select(0, &readable, &writable, nullptr, &now);
    if (ready == SOCKET_ERROR) return qvNetMapLastError(qvNetOperation::Select);
    return ready > 0 ? 1 : 0;
}

qvOSStatus MSD_WaitSet::wait_milliseconds(MSD_WaitSet* set, const int64_t* milliseconds)
{
    if (set == nullptr) return QVNET_E_NULL_WAIT_SET;
    qvNetHandle* members[kOSWaitSetSlots];
    HANDLE events[kOSWaitSetSlots];
    DWORD count = 0;
    for (qvNetHandle* member : set->members_) {
        if (member == nullptr) continue;
        if (const qvOSStatus status = Select(member); status != QVOS_OK) return status;
        members[count] = member;
        events[count++] = static_cast<HANDLE>(member->event);
    }
    if (count == 0) return QVOS_OK;

    const DWORD timeout =
        milliseconds == nullptr ? INFINITE : static_cast<DWORD>(std::clamp<int64_t>(*milliseconds, 0, kOSLongestWaitMs));
    const DWORD woken = WaitForMultipleObjects(count, events, FALSE, timeout);
    // Every member goes back to blocking mode, whatever ended the wait: a
    // socket left non-blocking would fail its owner's next plain receive.
    qvOSStatus restored = QVOS_OK;
    for (DWORD i = 0; i < count; ++i) {
        WSAResetEvent(static_cast<WSAEVENT>(events[i]));
        if (Deselect(members[i]) != QVOS_OK) restored = QVOS_E_FAILED;
    }
    if (woken == WAIT_TIMEOUT) return QVNET_E_WAIT_TIMEOUT;
    if (woken >= WAIT_OBJECT_0 + count) return QVOS_E_SYSTEM;
    return restored;
}
