// The shared count of a received recursive type. Descriptions that refer to
// one another (a struct with a member that is a sequence of the struct) cannot
// be freed by counting each on its own, since each keeps the next alive. Bound
// into one cycle they count as one: every reference from outside counts the
// cycle, the references among them count nothing, and the release that ends
// the cycle's last count deletes them all.
#pragma once

#include <atomic>
#include <cstdint>

#include "broker/core/ms_seq.h"
#include "broker/transport/os/os_memory.h"

class _Nembro_IDL_BaseType;

namespace qv {

class TypeCycle : public BrokerAllocated {
public:
    // Binds `members` (counted descriptions made for one received type code,
    // none in a cycle yet, each reachable from each through the type
    // references they own) into one cycle. A single description that does not
    // refer to itself is left as it is. The caller holds a reference to one of
    // them at least. False, leaving them as they were, without memory.
    static bool bind(const MS_Seq<_Nembro_IDL_BaseType*>& members);

    TypeCycle(const TypeCycle&) = delete;
    TypeCycle& operator=(const TypeCycle&) = delete;

    void retain();
    // The release that ends the last count deletes every member and the cycle.
    void release();
    int32_t references() const { return references_.load(std::memory_order_relaxed); }

private:
    TypeCycle() = default;
    ~TypeCycle() = default;

    std::atomic<int32_t> references_{0};
    MS_Seq<_Nembro_IDL_BaseType*> members_;
};

} // namespace qv
