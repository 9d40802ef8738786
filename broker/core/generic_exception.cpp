#include "broker/core/generic_exception.h"

#include <cstdio>
#include <new>

#include "broker/core/idl_types.h"
#include "broker/core/nesting_guard.h"

namespace {
qv::ClassMarker genericExceptionClassMarker;
} // namespace

_Nembro_GenericException::_Nembro_GenericException(const _Nembro_BoundType& type, uint32_t category)
    : category_(category), type_(type)
{
    const _Nembro_IDL_ExceptType* t = _Nembro_IDL_ExceptType::cast(type_.typeRef().type());
    if (!t || !members_.reset(t->memberCount())) return;
    for (uint32_t i = 0; i < members_.size(); ++i)
        members_[i] = qv::NewPart(qv::BindPart(type_.mapping(), t->memberType(i)));
}

_Nembro_GenericException::_Nembro_GenericException(const _Nembro_GenericException& other)
    : _Nembro_TxType(), _Nembro_ExceptionBase(), _Nembro_AddressableException(), category_(other.category_),
      type_(other.type_), members_(other.members_)
{
}

void _Nembro_GenericException::_raise() const { std::perror(" Nembro::GenericException raised, but not compiled +eh"); }

int _Nembro_GenericException::setMember(uint32_t index, const _Nembro_Value& value, int32_t mode)
{
    if (index >= members_.size() || !qv::PartTypeMatches(value, memberType(index))) return 0;
    return qv::StorePart(members_[index], value, mode);
}

int _Nembro_GenericException::_unmarshal(_Nembro_Transport_InStream& in)
{
    const qv::NestingGuard level;
    return level ? _Nembro_ExceptionBase::_unmarshal(in) : 0;
}

_Nembro_Value _Nembro_GenericException::_clone() const
{
    auto* copy = new (std::nothrow) _Nembro_GenericException(*this);
    if (copy && copy->members_.size() != members_.size()) {
        delete copy;
        copy = nullptr;
    }
    return _Nembro_Value::fromObject(copy);
}

void* _Nembro_GenericException::_castById(qv::ClassId id)
{
    if (id == classId()) return static_cast<_Nembro_GenericException*>(this);
    return _Nembro_ExceptionBase::_castById(id);
}

qv::ClassId _Nembro_GenericException::classId() { return qv::ClassIdOf(genericExceptionClassMarker); }

_Nembro_Value& _Nembro_GenericException::_factory(_Nembro_Value& out, const _Nembro_BoundType& type)
{
    return out.setObject(new (std::nothrow) _Nembro_GenericException(type, qv::UserExceptionCategory));
}
