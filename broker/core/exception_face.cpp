#include "broker/core/exception_face.h"

#include "broker/core/bound_type.h"
#include "broker/core/idl_types.h"
#include "broker/core/mapping.h"
#include "broker/core/member_io.h"
#include "broker/core/static_type.h"

namespace {
qv::ClassMarker exceptionClassMarker;

const _Nembro_IDL_ExceptType* exceptType(const _Nembro_TxType& value)
{
    return _Nembro_IDL_ExceptType::cast(value._typeRef().type());
}
} // namespace

_Nembro_String _Nembro_ExceptionBase::repositoryId() const
{
    const _Nembro_IDL_ExceptType* t = exceptType(*this);
    return t ? t->id() : _Nembro_String();
}

_Nembro_String _Nembro_ExceptionBase::typeName() const
{
    const _Nembro_IDL_ExceptType* t = exceptType(*this);
    return t ? t->name() : _Nembro_String();
}

uint32_t _Nembro_ExceptionBase::memberCount() const
{
    const _Nembro_IDL_ExceptType* t = exceptType(*this);
    return t ? t->memberCount() : 0;
}

_Nembro_TypeRef _Nembro_ExceptionBase::memberType(uint32_t index) const
{
    const _Nembro_IDL_ExceptType* t = exceptType(*this);
    return t ? t->memberType(index) : _Nembro_TypeRef();
}

_Nembro_String _Nembro_ExceptionBase::memberName(uint32_t index) const
{
    const _Nembro_IDL_ExceptType* t = exceptType(*this);
    return t ? t->memberName(index) : _Nembro_String();
}

int _Nembro_ExceptionBase::_marshal(_Nembro_Transport_OutStream& out)
{
    const uint32_t count = memberCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (!marshalMember(i, out)) return 0;
    }
    return 1;
}

int _Nembro_ExceptionBase::_unmarshal(_Nembro_Transport_InStream& in)
{
    const uint32_t count = memberCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (!unmarshalMember(i, in)) return 0;
    }
    return 1;
}

void* _Nembro_ExceptionBase::_narrow(const _Nembro_BoundType&) { return nullptr; }

void* _Nembro_ExceptionBase::_castById(qv::ClassId id)
{
    return id == classId() ? static_cast<_Nembro_ExceptionBase*>(this) : nullptr;
}

qv::ClassId _Nembro_ExceptionBase::classId() { return qv::ClassIdOf(exceptionClassMarker); }

_Nembro_ExceptionBase* _Nembro_ExceptionBase::_fromValue(const _Nembro_Value& value)
{
    return static_cast<_Nembro_ExceptionBase*>(value.castById(classId()));
}

_Nembro_Value _Nembro_AddressableException::memberRef(uint32_t) { return {}; }

int _Nembro_AddressableException::marshalMember(uint32_t index, _Nembro_Transport_OutStream& out)
{
    return qv::WriteView(getMember(index), memberType(index), out);
}

int _Nembro_AddressableException::unmarshalMember(uint32_t index, _Nembro_Transport_InStream& in)
{
    return qv::ReadInPlaceOrMake(*this, memberRef(index), memberType(index), in,
                                     [&](const _Nembro_Value& made) {
                                         return setMember(index, made, qv::storage::Take);
                                     });
}

void* _Nembro_AddressableException::_narrow(const _Nembro_BoundType& boundType)
{
    return boundType == _addressableBoundType() ? static_cast<_Nembro_AddressableException*>(this) : nullptr;
}

const _Nembro_BoundType& _Nembro_AddressableException::_addressableBoundType()
{
    static const qv::StaticTypeCode<_Nembro_IDL_ExceptType> code{
        {"Nembro:Nembro/AddressableException:1.0", "Nembro::AddressableException", 0, nullptr,
         static_cast<_Nembro_TypeRef*>(nullptr), 0, 0}};
    static const _Nembro_BoundType bound = _Nembro_CoreMapping::instance().bindType(code.ref, 0, nullptr);
    return bound;
}
