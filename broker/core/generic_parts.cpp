/*
 * Gives the generic values their part handling: binding an element or member type, making a
 * default part, checking a given part's type and storing it, and keeping parts in a table. Release
 * is explicit here, so each path that drops or replaces a part calls release itself. Failures are
 * told by empty values, 0 or false, and a failed table copy by size 0.
 */
#include "broker/core/generic_parts.h"

#include <algorithm>
#include <new>

#include "broker/core/mapping.h"
#include "broker/core/nesting_guard.h"

bool qv::HoldsNothing(const _Nembro_Value& v)
{
    switch (v.form()) {
    case _Nembro_Value::Empty: return true;
    case _Nembro_Value::Object: return v.object() == nullptr;
    case _Nembro_Value::Basic: return v.getBasicConst(v.basicKind()) == nullptr;
    }
    return true;
}

bool qv::CopyFailed(const _Nembro_Value& source, const _Nembro_Value& copy)
{
    // An empty source is no failure: its copy is rightly empty.
    return !source.isEmpty() && qv::HoldsNothing(copy);
}

_Nembro_BoundType qv::BindPart(_Nembro_Mapping* mapping, const _Nembro_TypeRef& type)
{
    _Nembro_BoundType bound;
    mapping->bind(bound, type, 0, nullptr);
    return bound;
}

_Nembro_Value qv::NewPart(const _Nembro_BoundType& bound)
{
    // Held while the part's own parts are made, so that a type containing
    // itself stops at the limit.
    const qv::NestingGuard level;
    _Nembro_Value made;
    if (!level) return made;
    bound.newValue(made);
    // Turns a null object or number into a plain empty value, so callers need only test isEmpty.
    if (!made.isEmpty() && qv::HoldsNothing(made)) made.release();
    return made;
}

bool qv::PartTypeMatches(const _Nembro_Value& value, const _Nembro_TypeRef& type)
{
    const _Nembro_TypeRef& given = value.boundType().typeRef();
    // Comparing addresses first spares the structural comparison when both refer to the same type
    // object.
    return &given == &type || given == type;
}

int qv::StorePart(_Nembro_Value& slot, const _Nembro_Value& value, int32_t mode)
{
    // Without this, taking a part into its own slot would release the storage being stored.
    if (value == slot) return 1;
    _Nembro_Value incoming = value;
    if (mode != qv::storage::Take) {
        value.clone(incoming);
        if (qv::CopyFailed(value, incoming)) {
            incoming.release();
            return 0;
        }
    }
    // The old part goes only once the copy exists, so a failed copy leaves the slot intact, and a
    // value lying inside the old part is copied before its storage is freed.
    slot.release();
    slot = incoming;
    return 1;
}

qv::PartTable::PartTable(const qv::PartTable& other)
{
    if (!reset(other.size_)) return;
    for (uint32_t i = 0; i < size_; ++i) {
        other.parts_[i].clone(parts_[i]);
        if (qv::CopyFailed(other.parts_[i], parts_[i])) {
            // Drops the copies already made; the size of 0 then tells the owner that the copy
            // failed.
            releaseFrom(0);
            parts_.reset();
            size_ = 0;
            return;
        }
    }
}

bool qv::PartTable::reset(uint32_t size)
{
    // Allocated before the old parts are released, so that running out of memory leaves the table
    // as it was.
    std::unique_ptr<_Nembro_Value[]> fresh;
    if (size > 0) {
        fresh.reset(new (std::nothrow) _Nembro_Value[size]);
        if (!fresh) return false;
    }
    releaseFrom(0);
    parts_ = std::move(fresh);
    size_ = size;
    return true;
}

bool qv::PartTable::reserve(uint32_t size)
{
    if (size <= size_) return true;
    std::unique_ptr<_Nembro_Value[]> grown(new (std::nothrow) _Nembro_Value[size]);
    if (!grown) return false;
    // Ownership passes with the plain assignment: the old slots name the same storage, so they are
    // not released here.
    std::copy(parts_.get(), parts_.get() + size_, grown.get());
    parts_ = std::move(grown);
    size_ = size;
    return true;
}

void qv::PartTable::releaseFrom(uint32_t from)
{
    for (uint32_t i = from; i < size_; ++i) parts_[i].release();
}
