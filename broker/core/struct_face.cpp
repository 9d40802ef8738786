#include "broker/core/struct_face.h"

#include "broker/core/bound_type.h"
#include "broker/core/idl_types.h"
#include "broker/core/mapping.h"
#include "broker/core/member_io.h"
#include "broker/core/static_type.h"

namespace {
qv::ClassMarker structClassMarker;

const _Nembro_IDL_StructType* structType(const _Nembro_TxType& value)
{
    return _Nembro_IDL_StructType::cast(value._typeRef().type());
}
} // namespace

_Nembro_String _Nembro_StructBase::repositoryId() const
{
    const _Nembro_IDL_StructType* t = structType(*this);
    return t ? t->id() : _Nembro_String();
}

_Nembro_String _Nembro_StructBase::typeName() const
{
    const _Nembro_IDL_StructType* t = structType(*this);
    return t ? t->name() : _Nembro_String();
}

uint32_t _Nembro_StructBase::memberCount() const
{
    const _Nembro_IDL_StructType* t = structType(*this);
    return t ? t->memberCount() : 0;
}

_Nembro_TypeRef _Nembro_StructBase::memberType(uint32_t index) const
{
    const _Nembro_IDL_StructType* t = structType(*this);
    return t ? t->memberType(index) : _Nembro_TypeRef();
}

_Nembro_String _Nembro_StructBase::memberName(uint32_t index) const
{
    const _Nembro_IDL_StructType* t = structType(*this);
    return t ? t->memberName(index) : _Nembro_String();
}

int _Nembro_StructBase::_marshal(_Nembro_Transport_OutStream& out)
{
    const uint32_t count = memberCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (!marshalMember(i, out)) return 0;
    }
    return 1;
}

int _Nembro_StructBase::_unmarshal(_Nembro_Transport_InStream& in)
{
    const uint32_t count = memberCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (!unmarshalMember(i, in)) return 0;
    }
    return 1;
}

void* _Nembro_StructBase::_narrow(const _Nembro_BoundType&) { return nullptr; }

void* _Nembro_StructBase::_castById(qv::ClassId id)
{
    return id == classId() ? static_cast<_Nembro_StructBase*>(this) : nullptr;
}

qv::ClassId _Nembro_StructBase::classId() { return qv::ClassIdOf(structClassMarker); }

_Nembro_Value _Nembro_AddressableStruct::memberRef(uint32_t) { return {}; }

int _Nembro_AddressableStruct::marshalMember(uint32_t index, _Nembro_Transport_OutStream& out)
{
    return qv::WriteView(getMember(index), memberType(index), out);
}

int _Nembro_AddressableStruct::unmarshalMember(uint32_t index, _Nembro_Transport_InStream& in)
{
    return qv::ReadInPlaceOrMake(*this, memberRef(index), memberType(index), in,
                                     [&](const _Nembro_Value& made) {
                                         return setMember(index, made, qv::storage::Take);
                                     });
}

void* _Nembro_AddressableStruct::_narrow(const _Nembro_BoundType& boundType)
{
    return boundType == _addressableBoundType() ? static_cast<_Nembro_AddressableStruct*>(this) : nullptr;
}

const _Nembro_BoundType& _Nembro_AddressableStruct::_addressableBoundType()
{
    static const qv::StaticTypeCode<_Nembro_IDL_StructType> code{
        {"Nembro:Nembro/AddressableStruct:1.0", "Nembro::AddressableStruct", 0, nullptr,
         static_cast<_Nembro_TypeRef*>(nullptr), 0, 0}};
    static const _Nembro_BoundType bound = _Nembro_CoreMapping::instance().bindType(code.ref, 0, nullptr);
    return bound;
}
