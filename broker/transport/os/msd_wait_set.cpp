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

// The events a read or a write interest adds to a member.
constexpr uint32_t kReadEvents = QVNET_EVENT_READ | QVNET_EVENT_ACCEPT | QVNET_EVENT_CLOSE;
constexpr uint32_t kWriteEvents = QVNET_EVENT_WRITE | QVNET_EVENT_CONNECT;

short PollEventsOf(uint32_t interest)
{
    short events = 0;
    if (interest & kReadEvents) events |= POLLIN | POLLRDHUP;
    if (interest & kWriteEvents) events |= POLLOUT;
    return events;
}

// The status of a member whose socket the system does not know.
qvOSStatus ClosedMember() { return qvNetMapError(qvNetOperation::Select, WSAENOTSOCK); }

}  // namespace

qvOSStatus MSD_WaitSet::create(MSD_WaitSet** set)
{
    if (set == nullptr) return QVNET_E_NULL_WAIT_SET_OUT;
    *set = new (std::nothrow) MSD_WaitSet;
    return *set == nullptr ? QVNET_E_FAILED : QVOS_OK;
}

qvNetHandle** MSD_WaitSet::slotOf(const qvNetHandle* handle)
{
    auto* slot = std::find(std::begin(members_), std::end(members_), handle);
    return slot == std::end(members_) ? nullptr : slot;
}

qvOSStatus MSD_WaitSet::add(MSD_WaitSet* set, qvNetHandle* handle, uint32_t interest)
{
    if (set == nullptr) return QVNET_E_NULL_WAIT_SET;
    if (handle == nullptr) return QVNET_E_BAD_HANDLE;
    if (interest < MSD_WAIT_READ || interest > MSD_WAIT_BOTH) return QVNET_E_BAD_INTEREST;
    if (set->slotOf(handle) == nullptr) {
        qvNetHandle** free = set->slotOf(nullptr);
        if (free == nullptr) return QVOS_E_FAILED;
        *free = handle;
    }
    if (interest & MSD_WAIT_READ) handle->interest |= kReadEvents;
    if (interest & MSD_WAIT_WRITE) handle->interest |= kWriteEvents;
    return QVOS_OK;
}

qvOSStatus MSD_WaitSet::clear(MSD_WaitSet* set)
{
    if (set == nullptr) return QVNET_E_NULL_WAIT_SET;
    for (qvNetHandle*& member : set->members_) {
        if (member == nullptr) continue;
        member->interest = 0;
        member = nullptr;
    }
    return QVOS_OK;
}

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
    if (ready < 0) return qvNetMapErrno(qvNetOperation::Select);
    if (watch.revents & POLLNVAL) return ClosedMember();
    return ready > 0 ? 1 : 0;
}

qvOSStatus MSD_WaitSet::wait(MSD_WaitSet* set, const int32_t* seconds)
{
    if (seconds == nullptr) return wait_milliseconds(set, nullptr);
    const int64_t milliseconds = int64_t{*seconds} * 1000;
    return wait_milliseconds(set, &milliseconds);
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
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        int timeout = -1;
        if (!endless) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<int64_t>(left, 0, kOSLongestWaitMs));
        }
        const int ready = ::poll(watches, count, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return qvNetMapErrno(qvNetOperation::Select);
        }
        if (ready > 0) {
            for (nfds_t i = 0; i < count; ++i)
                if (watches[i].revents & POLLNVAL) return ClosedMember();
            return QVOS_OK;
        }
        if (Clock::now() >= deadline) return QVNET_E_WAIT_TIMEOUT;
    }
}

qvOSStatus MSD_WaitSet::destroy(MSD_WaitSet** set)
{
    if (set == nullptr || *set == nullptr) return QVNET_E_NULL_WAIT_SET;
    const qvOSStatus cleared = clear(*set);
    delete *set;
    *set = nullptr;
    return cleared;
}
