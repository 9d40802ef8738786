/*
 * Lets exceptions be recognised by class id or bound type and exposes the members of their type
 * code. _fromValue recovers the exception face from a generic value by asking for classId().
 */
#include "broker/core/exception_face.h"

#include "broker/core/bound_type.h"
#include "broker/core/idl_types.h"
#include "broker/core/mapping.h"
#include "broker/core/static_type.h"

namespace {
qv::ClassMarker exceptionClassMarker;
} // namespace

const qv::IDL_MemberListType* _Nembro_ExceptionBase::memberList() const
{
    // Null when the value's type code is not an exception type.
    return _Nembro_IDL_ExceptType::cast(_typeRef().type());
}

void* _Nembro_ExceptionBase::_narrow(const _Nembro_BoundType&) { return nullptr; }

void* _Nembro_ExceptionBase::_castById(qv::ClassId id)
{
    // Converted to this face before becoming void*, which is what makes the cast back in
    // _fromValue valid.
    return id == classId() ? static_cast<_Nembro_ExceptionBase*>(this) : nullptr;
}

qv::ClassId _Nembro_ExceptionBase::classId() { return qv::ClassIdOf(exceptionClassMarker); }

_Nembro_ExceptionBase* _Nembro_ExceptionBase::_fromValue(const _Nembro_Value& value)
{
    return static_cast<_Nembro_ExceptionBase*>(value.castById(classId()));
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
    // Bound once with flag 0 and no factory; `code` must be built first because the binding uses
    // its reference.
    static const _Nembro_BoundType bound = _Nembro_CoreMapping::instance().bindType(code.ref, 0, nullptr);
    return bound;
}
