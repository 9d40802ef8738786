/*
 * Keeps a sequence's length apart from the size of its table, which may hold spare empty slots.
 * setLength alone grows the table and makes or releases elements; setElement and element reads
 * check against the length, so spare room is never visible.
 */
#include "broker/core/generic_sequence.h"

#include <algorithm>
#include <new>

#include "broker/core/nesting_guard.h"

namespace {
qv::ClassMarker genericSequenceClassMarker;
} // namespace

_Nembro_GenericSequence::_Nembro_GenericSequence(const _Nembro_GenericSequence& other)
    : _Nembro_TxType(), _Nembro_SequenceBase(), _Nembro_AddressableSequence(), length_(other.length_),
      type_(other.type_), elements_(other.elements_)
{
    // A failed table copy has no slots, so the length must drop too or element reads would index
    // past the table.
    if (elements_.size() < length_) length_ = 0;
}

int _Nembro_GenericSequence::setLength(uint32_t n)
{
    if (n > elements_.size()) {
        const size_t doubled = size_t{elements_.size()} * 2;
        // With 4 slots, n = 5 asks for 8 and n = 20 for 20.
        const auto room = static_cast<uint32_t>(std::min<size_t>(std::max<size_t>(n, doubled), UINT32_MAX));
        // Tries the exact size when the doubled room cannot be had. This comes before any change
        // to the elements, so returning 0 leaves the sequence as it was.
        if (!elements_.reserve(room) && !elements_.reserve(n)) return 0;
    }
    // Shrinking keeps the room but empties the slots, which growing again relies on: it overwrites
    // them without releasing.
    if (n < length_) elements_.releaseFrom(n);
    if (n > length_) {
        const _Nembro_BoundType element = qv::BindPart(type_.mapping(), elementType());
        // An element that cannot be made stays empty, and the call still returns 1.
        for (uint32_t i = length_; i < n; ++i) elements_[i] = qv::NewPart(element);
    }
    length_ = n;
    return 1;
}

int _Nembro_GenericSequence::setElement(uint32_t index, const _Nembro_Value& value, int32_t mode)
{
    if (index >= length_ || !qv::PartTypeMatches(value, elementType())) return 0;
    return qv::StorePart(elements_[index], value, mode);
}

int _Nembro_GenericSequence::_unmarshal(_Nembro_Transport_InStream& in)
{
    const qv::NestingGuard level;
    return level ? _Nembro_SequenceBase::_unmarshal(in) : 0;
}

_Nembro_Value _Nembro_GenericSequence::_clone() const
{
    auto* copy = new (std::nothrow) _Nembro_GenericSequence(*this);
    // The copy constructor signals failure by length 0. A source of length 0 always passes, as
    // only spare room could have been lost.
    if (copy && copy->length_ != length_) {
        delete copy;
        copy = nullptr;
    }
    return _Nembro_Value::fromObject(copy);
}

void* _Nembro_GenericSequence::_castById(qv::ClassId id)
{
    if (id == classId()) return static_cast<_Nembro_GenericSequence*>(this);
    return _Nembro_AddressableSequence::_castById(id);
}

qv::ClassId _Nembro_GenericSequence::classId() { return qv::ClassIdOf(genericSequenceClassMarker); }

_Nembro_Value& _Nembro_GenericSequence::_factory(_Nembro_Value& out, const _Nembro_BoundType& type)
{
    return out.setObject(new (std::nothrow) _Nembro_GenericSequence(type));
}
