/*
 * Grows the array's element table on demand. setElement and getElement both go through
 * makeThrough, which extends the table and fills the new slots with default parts bound through
 * the array's own mapping. Because getElement is const and may still make parts, it can allocate.
 * Cloning copies the parts made so far and leaves the rest to be made in the copy when first used.
 */
#include "broker/core/generic_array.h"

#include <algorithm>
#include <new>

#include "broker/core/nesting_guard.h"
#include "broker/core/transport_in_stream.h"
#include "broker/core/wire_size.h"

namespace {
qv::ClassMarker genericArrayClassMarker;
} // namespace

_Nembro_GenericArray::_Nembro_GenericArray(const _Nembro_GenericArray& other)
    : _Nembro_TxType(), _Nembro_ArrayBase(), _Nembro_AddressableArray(), type_(other.type_),
      elements_(other.elements_)
{
}

bool _Nembro_GenericArray::makeThrough(uint32_t index) const
{
    const uint32_t made = elements_.size();
    if (index < made) return true;
    if (index >= length()) return false;
    // With length 10 and 3 parts made, index 3 asks for max(6, 4) = 6 slots and index 8 for max(6,
    // 9) = 9; with 6 made, index 6 asks for 12 and is capped at 10. The sum is done in 64 bits so
    // that doubling cannot wrap.
    const uint64_t doubled = std::max<uint64_t>(uint64_t{made} * 2, uint64_t{index} + 1);
    const auto room = static_cast<uint32_t>(std::min<uint64_t>(doubled, length()));
    if (!elements_.reserve(room) && !elements_.reserve(index + 1)) return false;
    const _Nembro_BoundType element = qv::BindPart(type_.mapping(), elementType());
    // Fills the whole room, not just up to `index`, because the early return above takes the
    // table's size as the count of parts made. A slot whose part could not be made stays empty and
    // is not tried again.
    for (uint32_t i = made; i < elements_.size(); ++i) elements_[i] = qv::NewPart(element);
    return true;
}

int _Nembro_GenericArray::setElement(uint32_t index, const _Nembro_Value& value, int32_t mode)
{
    if (!makeThrough(index) || !qv::PartTypeMatches(value, elementType())) return 0;
    return qv::StorePart(elements_[index], value, mode);
}

_Nembro_Value _Nembro_GenericArray::getElement(uint32_t index) const
{
    return makeThrough(index) ? elements_[index] : _Nembro_Value();
}

int _Nembro_GenericArray::_unmarshal(_Nembro_Transport_InStream& in)
{
    // Must stay a named local: the nesting level is held until the elements have been read.
    const qv::NestingGuard level;
    if (!level || !qv::ElementsFit(in, length(), elementType())) return 0;
    return _Nembro_AddressableArray::_unmarshal(in);
}

_Nembro_Value _Nembro_GenericArray::_clone() const
{
    auto* copy = new (std::nothrow) _Nembro_GenericArray(*this);
    // A failed table copy ends with size 0, so differing sizes reveal it; an array with no parts
    // made yet compares 0 with 0 and is a good copy.
    if (copy && copy->elements_.size() != elements_.size()) {
        delete copy;
        copy = nullptr;
    }
    return _Nembro_Value::fromObject(copy);
}

void* _Nembro_GenericArray::_castById(qv::ClassId id)
{
    if (id == classId()) return static_cast<_Nembro_GenericArray*>(this);
    return _Nembro_ArrayBase::_castById(id);
}

qv::ClassId _Nembro_GenericArray::classId() { return qv::ClassIdOf(genericArrayClassMarker); }

_Nembro_Value& _Nembro_GenericArray::_factory(_Nembro_Value& out, const _Nembro_BoundType& type)
{
    return out.setObject(new (std::nothrow) _Nembro_GenericArray(type));
}
