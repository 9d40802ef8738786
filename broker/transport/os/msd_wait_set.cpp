/*
 * Keeps the membership of a wait set, while poll and wait_milliseconds are built per system. A
 * null entry in members_ is a free slot, so slotOf finds members and free places alike. The
 * interest bits live in the handle, not in the set, and the waiting code reads them there.
 */
#include "broker/transport/os/msd_wait_set.h"

#include <algorithm>
#include <iterator>
#include <new>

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
        // Looking up null yields the first free slot. A full set returns before the handle's
        // interest is touched.
        qvNetHandle** free = set->slotOf(nullptr);
        if (free == nullptr) return QVOS_E_FAILED;
        *free = handle;
    }
    // Bits are only added: read first and write later leaves the member with both.
    if (interest & MSD_WAIT_READ) handle->interest |= kWaitReadEvents;
    if (interest & MSD_WAIT_WRITE) handle->interest |= kWaitWriteEvents;
    return QVOS_OK;
}

qvOSStatus MSD_WaitSet::clear(MSD_WaitSet* set)
{
    if (set == nullptr) return QVNET_E_NULL_WAIT_SET;
    for (qvNetHandle*& member : set->members_) {
        if (member == nullptr) continue;
        // This writes through the member, so its handle must still exist here.
        member->interest = 0;
        member = nullptr;
    }
    return QVOS_OK;
}

qvOSStatus MSD_WaitSet::wait(MSD_WaitSet* set, const int32_t* seconds)
{
    if (seconds == nullptr) return wait_milliseconds(set, nullptr);
    // Widened before multiplying: 3,000,000 seconds become 3,000,000,000 milliseconds, too many
    // for 32 bits.
    const int64_t milliseconds = int64_t{*seconds} * 1000;
    return wait_milliseconds(set, &milliseconds);
}

qvOSStatus MSD_WaitSet::destroy(MSD_WaitSet** set)
{
    if (set == nullptr || *set == nullptr) return QVNET_E_NULL_WAIT_SET;
    // Clearing comes first because the handles outlive the set and would keep their old interest.
    const qvOSStatus cleared = clear(*set);
    delete *set;
    *set = nullptr;
    return cleared;
}
