// The client's records are made on demand, zeroed, and may fail to be made:
// a missing record is an out-of-memory status, never a throw.
#pragma once

#include <memory>
#include <new>

// A zeroed record in `slot` when it holds none; false without memory.
// `made` becomes true when a record was made here.
template <class T>
bool EnsureRecord(std::unique_ptr<T>& slot, bool& made)
{
    if (slot) return true;
    slot.reset(new (std::nothrow) T{});
    made = slot != nullptr;
    return made;
}

template <class T>
bool EnsureRecord(std::unique_ptr<T>& slot)
{
    bool made = false;
    return EnsureRecord(slot, made);
}
