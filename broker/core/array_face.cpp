/*
 * Answers an array's length and element type from its type code and moves its elements to and from
 * a stream. Both directions take the count from the type, so the two ends must agree on it
 * beforehand. With a length of 0 both loops succeed without touching the stream.
 */
#include "broker/core/array_face.h"

#include "broker/core/idl_types.h"
#include "broker/core/member_io.h"
#include "broker/core/static_type.h"

namespace {
qv::ClassMarker arrayClassMarker;

const _Nembro_IDL_ArrayType* arrayType(const _Nembro_TxType& value)
{
    return _Nembro_IDL_ArrayType::cast(value._typeRef().type());
}
} // namespace

uint32_t _Nembro_ArrayBase::length() const
{
    const _Nembro_IDL_ArrayType* t = arrayType(*this);
    return t ? t->bound() : 0;
}

_Nembro_TypeRef _Nembro_ArrayBase::elementType() const
{
    const _Nembro_IDL_ArrayType* t = arrayType(*this);
    return t ? t->elementType() : _Nembro_TypeRef();
}

void* _Nembro_ArrayBase::_narrow(const _Nembro_BoundType&) { return nullptr; }

void* _Nembro_ArrayBase::_castById(qv::ClassId id)
{
    return id == classId() ? static_cast<_Nembro_ArrayBase*>(this) : nullptr;
}

qv::ClassId _Nembro_ArrayBase::classId() { return qv::ClassIdOf(arrayClassMarker); }

_Nembro_Value _Nembro_AddressableArray::elementRef(uint32_t) { return {}; }

int _Nembro_AddressableArray::_marshal(_Nembro_Transport_OutStream& out)
{
    const uint32_t n = length();
    const _Nembro_TypeRef element = elementType();
    for (uint32_t i = 0; i < n; ++i) {
        if (!qv::WriteView(getElement(i), element, out)) return 0;
    }
    return 1;
}

int _Nembro_AddressableArray::_unmarshal(_Nembro_Transport_InStream& in) { return unmarshalElements(in); }

int _Nembro_AddressableArray::unmarshalElements(_Nembro_Transport_InStream& in)
{
    const uint32_t n = length();
    const _Nembro_TypeRef element = elementType();
    for (uint32_t i = 0; i < n; ++i) {
        // Take hands the made value's storage to the element, which saves a copy.
        auto store = [&](const _Nembro_Value& made) { return setElement(i, made, qv::storage::Take); };
        // Nothing is undone on failure: if element 2 of 4 fails, 0 and 1 already hold new values
        // and 3 still holds its old one.
        if (!qv::ReadInPlaceOrMake(*this, elementRef(i), element, in, store)) return 0;
    }
    return 1;
}

void* _Nembro_AddressableArray::_narrow(const _Nembro_BoundType& boundType)
{
    return boundType == _addressableBoundType() ? static_cast<_Nembro_AddressableArray*>(this) : nullptr;
}

const _Nembro_BoundType& _Nembro_AddressableArray::_addressableBoundType()
{
    // This type code serves as a key for _narrow to compare with and describes no real array. It
    // is static because the bound type made from it is kept for the life of the program.
    static const qv::StaticTypeCode<_Nembro_IDL_ArrayType> code{{_Nembro_TypeRef(), 0, 0}};
    static const _Nembro_BoundType bound = _Nembro_CoreMapping::instance().bindType(code.ref, 0, nullptr);
    return bound;
}
