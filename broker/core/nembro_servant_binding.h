// The record through which references reach an in-process servant: calls in
// progress are counted over four slots, and a servant taken out of service is
// deleted by the last call or by the record's end. Counters change without a
// lock: a binding serves one calling thread at a time.
#pragma once

#include <cstdint>

#include "broker/core/nembro_locality.h"
#include "broker/transport/os/os_memory.h"

class _Nembro_Servant;

class _Nembro_ServantBinding : public BrokerAllocated {
public:
    static constexpr int32_t kSlots = 4;

    // Count 0: every holder adds its own.
    explicit _Nembro_ServantBinding(_Nembro_Servant* servant) : servant_(servant) {}
    _Nembro_ServantBinding(const _Nembro_ServantBinding&) = delete;
    _Nembro_ServantBinding& operator=(const _Nembro_ServantBinding&) = delete;

    // A usage slot 0 .. 3, spreading concurrent calls over the counters.
    static int32_t pickSlot();
    // Counts a call in `slot`: slot + 1 while there is a servant, else 0 (and
    // nothing stays counted).
    int32_t beginUse(int32_t slot);
    // Ends the call that beginUse answered `use` for, drops an idle servant
    // taken out of service, then gives up the call's count on the record.
    void endUse(int32_t use);
    // With no call in progress: clears the mark and deletes the servant.
    void dropIfIdle();
    // Gives up a locality result's count on its binding and clears it.
    static void releaseHolder(_Nembro_Locality& locality);

    void retain() { ++count_; }
    // At count 0 the record is destroyed (deleting a servant that was taken
    // out of service and is still held).
    void release();
    // Takes the servant out of service: new calls see the reference as gone.
    void deactivate() { deactivated_ = 1; }
    // Called by the servant's destructor: the record no longer reaches it.
    void detach() { servant_ = nullptr; }

    _Nembro_Servant* servant() const { return servant_; }
    int16_t deactivated() const { return deactivated_; }
    int32_t usage(int32_t slot) const { return usage_[slot]; }
    int32_t _ref_count() const { return count_; }

private:
    ~_Nembro_ServantBinding();

    _Nembro_Servant* servant_;
    int16_t deactivated_ = 0;
    int32_t usage_[kSlots] = {};
    int32_t count_ = 0;
};
