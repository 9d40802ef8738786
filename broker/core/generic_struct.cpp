#include "broker/core/generic_struct.h"

#include <new>

#include "broker/core/idl_types.h"
#include "broker/core/nesting_guard.h"

namespace {
qv::ClassMarker genericStructClassMarker;
} // namespace

_Nembro_GenericStruct::_Nembro_GenericStruct(const _Nembro_BoundType& type) : type_(type)
{
    const _Nembro_IDL_StructType* t = _Nembro_IDL_StructType::cast(type_.typeRef().type());
    if (!t || !members_.reset(t->memberCount())) return;
    for (uint32_t i = 0; i < members_.size(); ++i)
        members_[i] = qv::NewPart(qv::BindPart(type_.mapping(), t->memberType(i)));
}

_Nembro_GenericStruct::_Nembro_GenericStruct(const _Nembro_GenericStruct& other)
    : _Nembro_TxType(), _Nembro_StructBase(), _Nembro_AddressableStruct(), type_(other.type_),
      members_(other.members_)
{
}

int _Nembro_GenericStruct::setMember(uint32_t index, const _Nembro_Value& value, int32_t mode)
{
    if (index >= members_.size() || !qv::PartTypeMatches(value, memberType(index))) return 0;
    return qv::StorePart(members_[index], value, mode);
}

int _Nembro_GenericStruct::_unmarshal(_Nembro_Transport_InStream& in)
{
    const qv::NestingGuard level;
    return level ? _Nembro_StructBase::_unmarshal(in) : 0;
}

_Nembro_Value _Nembro_GenericStruct::_clone() const
{
    auto* copy = new (std::nothrow) _Nembro_GenericStruct(*this);
    if (copy && copy->members_.size() != members_.size()) {
        delete copy;
        copy = nullptr;
    }
    return _Nembro_Value::fromObject(copy);
}

void* _Nembro_GenericStruct::_castById(qv::ClassId id)
{
    if (id == classId()) return static_cast<_Nembro_GenericStruct*>(this);
    return _Nembro_StructBase::_castById(id);
}

qv::ClassId _Nembro_GenericStruct::classId() { return qv::ClassIdOf(genericStructClassMarker); }

_Nembro_Value& _Nembro_GenericStruct::_factory(_Nembro_Value& out, const _Nembro_BoundType& type)
{
    return out.setObject(new (std::nothrow) _Nembro_GenericStruct(type));
}
