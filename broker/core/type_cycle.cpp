/*
 * Replaces the separate counts of descriptions that refer to one another with one shared count.
 * Binding first moves the members' counts into a new cycle, then visits the references the members
 * own and takes back the inner ones, so that just the outside references stay counted. Retain and
 * release work on that total from then on.
 */
#include "broker/core/type_cycle.h"

#include "broker/core/idl_types.h"

namespace {
bool refersToItself(_Nembro_IDL_BaseType* description)
{
    struct Finder : qv::TypeRefVisitor {
        explicit Finder(const _Nembro_IDL_BaseType* self) : self(self) {}
        void visit(_Nembro_TypeRef& type) override { found = found || type.type() == self; }
        const _Nembro_IDL_BaseType* self;
        bool found = false;
    } finder(description);
    description->visitTypes(finder);
    return finder.found;
}
} // namespace

bool qv::TypeCycle::bind(const MS_Seq<_Nembro_IDL_BaseType*>& members)
{
    const uint32_t n = members.length();
    if (n == 0 || (n == 1 && !refersToItself(members[0]))) return true;
    auto* cycle = new (std::nothrow) qv::TypeCycle;
    if (!cycle) return false;
    // Both allocations come before the first member is changed, so a false return leaves the
    // counts and the members as they were.
    if (!cycle->members_.length(n)) {
        delete cycle;
        return false;
    }
    int32_t total = 0;
    for (uint32_t i = 0; i < n; ++i) {
        _Nembro_IDL_BaseType* d = members[i];
        cycle->members_[i] = d;
        // Take a struct and a sequence of it, each held once from outside and once by the other: 2
        // + 2 gives 4 here, and the two inner references then give theirs back, leaving 2.
        total += d->references_.exchange(0, std::memory_order_relaxed);
        d->cycle_ = cycle;
    }
    cycle->references_.store(total, std::memory_order_relaxed);
    // What is left counts the references from outside; the caller's own keeps
    // the total above 0 meanwhile.
    struct StopInnerCounts : qv::TypeRefVisitor {
        explicit StopInnerCounts(const qv::TypeCycle* cycle) : cycle(cycle) {}
        void visit(_Nembro_TypeRef& type) override
        {
            if (type.type()->cycle_ == cycle) type.stopCounting();
        }
        const qv::TypeCycle* cycle;
    } stopInner(cycle);
    for (uint32_t i = 0; i < n; ++i) members[i]->visitTypes(stopInner);
    return true;
}

void qv::TypeCycle::retain() { references_.fetch_add(1, std::memory_order_relaxed); }

void qv::TypeCycle::release()
{
    if (references_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // The members refer to one another without counting, so they can go in
    // any order.
    for (uint32_t i = 0; i < members_.length(); ++i) delete members_[i];
    delete this;
}
