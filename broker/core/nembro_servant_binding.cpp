/*
 * Counts calls into a servant and deletes a deactivated one once all slots are at zero. A call
 * goes through pickSlot, beginUse and endUse in that order, and endUse also gives up the count the
 * call holds on the record.
 */
#include "broker/core/nembro_servant_binding.h"

#include <cstdint>

#include "broker/core/nembro_servant.h"

namespace {
// The previous slot; a race on it only changes which slot is chosen.
int32_t previousSlot = 0;
} // namespace

int32_t _Nembro_ServantBinding::pickSlot()
{
    int32_t local = 0;
    const auto s = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&local))) >> 4;
    // Computed in 64 bits so that neither the product nor the sum overflows.
    int64_t slot = (int64_t{previousSlot} * 123 + s) % kSlots;
    // The remainder takes the sign of the sum: previous slot 0 and s = -3 give -3, which becomes
    // slot 1.
    if (slot < 0) slot += kSlots;
    previousSlot = static_cast<int32_t>(slot);
    return previousSlot;
}

int32_t _Nembro_ServantBinding::beginUse(int32_t slot)
{
    ++usage_[slot];
    if (servant_ != nullptr) return slot + 1;
    --usage_[slot];
    return 0;
}

void _Nembro_ServantBinding::endUse(int32_t use)
{
    if (use != 0) --usage_[use - 1];
    if (deactivated_) dropIfIdle();
    // The call's count goes last, because a servant deleted by dropIfIdle releases its own count
    // on this record while the record is still in use.
    release();
}

void _Nembro_ServantBinding::dropIfIdle()
{
    for (int32_t used : usage_)
        if (used != 0) return;
    deactivated_ = 0;
    _Nembro_Servant* servant = servant_;
    servant_ = nullptr;
    delete servant;
}

void _Nembro_ServantBinding::releaseHolder(_Nembro_Locality& locality)
{
    if (locality.binding != nullptr) locality.binding->release();
    locality.binding = nullptr;
}

void _Nembro_ServantBinding::release()
{
    if (--count_ == 0) delete this;
}

_Nembro_ServantBinding::~_Nembro_ServantBinding()
{
    if (deactivated_ && servant_ != nullptr) {
        _Nembro_Servant* servant = servant_;
        servant_ = nullptr;
        delete servant;
    }
}
