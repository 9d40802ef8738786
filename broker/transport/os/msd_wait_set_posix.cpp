/*
 * Answers the readiness of wait-set members through the system's poll call. Both entry points turn
 * a member's interest into poll events and leave the socket's mode alone, so nothing needs
 * restoring afterwards. One looks at a single member without waiting; the other gathers all
 * members and holds one deadline across repeated polls.
 */
#include "broker/transport/os/msd_wait_set.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <new>

#include "broker/transport/os/net_error_map.h"
#include "broker/transport/os/winsock_error.h"

namespace {

short PollEventsOf(uint32_t interest)
{
    short events = 0;
    // Any one bit of the group is enough. A connection waiting on a listening socket shows as
    // POLLIN too, and POLLRDHUP reports a peer that has stopped sending.
    if (interest & kWaitReadEvents) events |= POLLIN | POLLRDHUP;
    if (interest & kWaitWriteEvents) events |= POLLOUT;
    return events;
}

// The status of a member whose socket the system does not know.
qvOSStatus ClosedMember() { return qvNetMapError(qvNetOperation::Select, WSAENOTSOCK); }

}  // namespace

uint32_t MSD_WaitSet::poll(MSD_WaitSet* set, qvNetHandle* handle, uint32_t type)
{
    if (set == nullptr) return QVNET_E_NULL_WAIT_SET;
    if (type != MSD_WAIT_READ && type != MSD_WAIT_WRITE) return QVNET_E_BAD_INTEREST;
    if (handle == nullptr || set->slotOf(handle) == nullptr) return QVNET_E_BAD_HANDLE;
    pollfd watch{.fd = handle->socket, .events = PollEventsOf(handle->interest), .revents = 0};
    int ready;
    do {
        ready = ::poll(&watch, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return qvNetMapLastError(qvNetOperation::Select);
    // An unknown descriptor does not fail the call: it counts as ready with POLLNVAL, so this test
    // must precede the count.
    if (watch.revents & POLLNVAL) return ClosedMember();
    return ready > 0 ? 1 : 0;
}

qvOSStatus MSD_WaitSet::wait_milliseconds(MSD_WaitSet* set, const int64_t* milliseconds)
{
    if (set == nullptr) return QVNET_E_NULL_WAIT_SET;
    pollfd watches[kOSWaitSetSlots];
    nfds_t count = 0;
    for (const qvNetHandle* member : set->members_)
        if (member != nullptr)
            watches[count++] = {.fd = member->socket, .events = PollEventsOf(member->interest), .revents = 0};
    if (count == 0) return QVOS_OK;

    using Clock = std::chrono::steady_clock;
    const bool endless = milliseconds == nullptr;
    const auto limit = std::chrono::milliseconds(endless ? 0 : std::max<int64_t>(*milliseconds, 0));
    // Fixed once, so that interruptions by signals cannot lengthen the wait.
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        int timeout = -1;
        if (!endless) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // A limit of 3,000,000,000 ms polls for 2,147,483,647 first, and the loop then waits
            // out the rest.
            timeout = static_cast<int>(std::clamp<int64_t>(left, 0, kOSLongestWaitMs));
        }
        const int ready = ::poll(watches, count, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return qvNetMapLastError(qvNetOperation::Select);
        }
        if (ready > 0) {
            // One closed member decides the answer, even when others are ready.
            for (nfds_t i = 0; i < count; ++i)
                if (watches[i].revents & POLLNVAL) return ClosedMember();
            return QVOS_OK;
        }
        // A poll can end early, since the time left is cut to whole milliseconds and to the
        // longest wait; only the deadline ends the loop.
        if (Clock::now() >= deadline) return QVNET_E_WAIT_TIMEOUT;
    }
}
