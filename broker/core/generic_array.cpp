#include "broker/core/generic_array.h"

#include <algorithm>
#include <new>

#include "broker/core/member_io.h"
#include "broker/core/nesting_guard.h"
#include "broker/core/transport_in_stream.h"
#include "broker/core/wire_size.h"

namespace {
_Nembro_ClassMarker genericArrayClassMarker;
} // namespace

_Nembro_GenericArray::_Nembro_GenericArray(const _Nembro_GenericArray& other)
    : _Nembro_TxType(), _Nembro_ArrayBase(), _Nembro_AddressableArray(), type_(other.type_),
      elements_(other.elements_), madeCount_(elements_.size() == other.elements_.size() ? other.madeCount_ : 0)
{
}

bool _Nembro_GenericArray::makeUpTo(uint32_t count) const
{
    if (count <= madeCount_) return true;
    if (count > elements_.size()) {
        const uint64_t doubled = uint64_t{elements_.size()} * 2;
        const auto room = static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(count, doubled), length()));
        if (!elements_.reserve(room) && !elements_.reserve(count)) return false;
    }
    const _Nembro_BoundType element = _Nembro_BindPart(type_.mapping(), elementType());
    for (; madeCount_ < count; ++madeCount_) elements_[madeCount_] = _Nembro_NewPart(element);
    return true;
}

int _Nembro_GenericArray::setElement(uint32_t index, const _Nembro_Value& value, int32_t mode)
{
    if (!made() || index >= elements_.size() || !_Nembro_PartTypeMatches(value, elementType())) return 0;
    return _Nembro_StorePart(elements_[index], value, mode);
}

_Nembro_Value _Nembro_GenericArray::getElement(uint32_t index) const
{
    return made() ? elements_.at(index) : _Nembro_Value();
}

int _Nembro_GenericArray::_unmarshal(_Nembro_Transport_InStream& in)
{
    const _Nembro_NestingGuard level;
    const uint32_t n = length();
    const _Nembro_TypeRef element = elementType();
    if (!level || !_Nembro_ElementsFit(in, n, element)) return 0;
    uint32_t left = 0;
    const bool vouched = in.octets_left(&left);
    for (uint32_t i = 0; i < n; ++i) {
        // Where nothing vouches for the length, a false one costs only what
        // was sent.
        if (!makeUpTo(vouched ? n : i + 1)) return 0;
        auto store = [&](const _Nembro_Value& made) { return _Nembro_StorePart(elements_[i], made, 1); };
        if (!_Nembro_ReadInPlaceOrMake(*this, elements_[i], element, in, store)) return 0;
    }
    return 1;
}

_Nembro_Value _Nembro_GenericArray::_clone() const
{
    auto* copy = new (std::nothrow) _Nembro_GenericArray(*this);
    if (copy && copy->madeCount_ != madeCount_) {
        delete copy;
        copy = nullptr;
    }
    return _Nembro_Value::fromObject(copy);
}

void* _Nembro_GenericArray::_castById(_Nembro_ClassId id)
{
    if (id == classId()) return static_cast<_Nembro_GenericArray*>(this);
    return _Nembro_ArrayBase::_castById(id);
}

_Nembro_ClassId _Nembro_GenericArray::classId() { return _Nembro_ClassIdOf(genericArrayClassMarker); }

_Nembro_Value& _Nembro_GenericArray::_factory(_Nembro_Value& out, const _Nembro_BoundType& type)
{
    return out.setObject(new (std::nothrow) _Nembro_GenericArray(type));
}
