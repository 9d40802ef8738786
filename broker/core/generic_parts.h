// What the generic values share: parts made from a type code through the
// mapping of the value's own bound type, a type check for parts handed in, a
// store that owns or copies by mode, and an owned table of parts.
#pragma once

#include <cstdint>
#include <memory>

#include "broker/core/bound_type.h"
#include "broker/core/type_ref.h"
#include "broker/core/value.h"

class _Nembro_Mapping;

namespace qv {

// True when `v` holds no storage: empty, or a number or object that could not
// be allocated.
bool HoldsNothing(const _Nembro_Value& v);
// True when `copy`, made from `source`, lost the value on the way.
bool CopyFailed(const _Nembro_Value& source, const _Nembro_Value& copy);

// `type` bound through `mapping` with flag 0 and no factory.
_Nembro_BoundType BindPart(_Nembro_Mapping* mapping, const _Nembro_TypeRef& type);
// A new default instance of `bound`, owned by the caller; empty when the
// mapping makes nothing for its kind or the parts are nested past
// kNestingDepthLimit (a type that contains itself).
_Nembro_Value NewPart(const _Nembro_BoundType& bound);

// True when `value`'s type is `type` itself or structurally equal to it.
bool PartTypeMatches(const _Nembro_Value& value, const _Nembro_TypeRef& type);
// Makes `value` (mode Take) or its copy (any other mode) the part in `slot`,
// releasing the part it replaces unless that is the same. 1, or 0 when the
// copy could not be made (the slot then unchanged).
int StorePart(_Nembro_Value& slot, const _Nembro_Value& value, int32_t mode);

// An owned table of parts; each part is released with the table.
class PartTable {
public:
    PartTable() = default;
    // Copies of every part of `other`; no parts at all when one copy failed.
    PartTable(const PartTable& other);
    PartTable& operator=(const PartTable&) = delete;
    ~PartTable() { releaseFrom(0); }

    // `size` empty parts in place of the old ones; false, keeping them,
    // without memory.
    bool reset(uint32_t size);
    // Room for `size` parts, keeping the parts there (without copying them);
    // false without memory.
    bool reserve(uint32_t size);
    // Releases parts `from` to size - 1 and leaves them empty.
    void releaseFrom(uint32_t from);

    uint32_t size() const { return size_; }
    _Nembro_Value& operator[](uint32_t i) { return parts_[i]; }
    const _Nembro_Value& operator[](uint32_t i) const { return parts_[i]; }
    // A view of part i; empty past the table.
    _Nembro_Value at(uint32_t i) const { return i < size_ ? parts_[i] : _Nembro_Value(); }

private:
    std::unique_ptr<_Nembro_Value[]> parts_;
    uint32_t size_ = 0;
};

} // namespace qv
