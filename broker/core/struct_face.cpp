/*
 * Answers which struct class a value can be reached as, by class id or by bound type. Each answer
 * is cast to the exact class before it becomes a void pointer, because virtual bases sit at their
 * own addresses.
 */
#include "broker/core/struct_face.h"

#include "broker/core/bound_type.h"
#include "broker/core/idl_types.h"
#include "broker/core/mapping.h"
#include "broker/core/static_type.h"

namespace {
qv::ClassMarker structClassMarker;
} // namespace

const qv::IDL_MemberListType* _Nembro_StructBase::memberList() const
{
    return _Nembro_IDL_StructType::cast(_typeRef().type());
}

void* _Nembro_StructBase::_narrow(const _Nembro_BoundType&) { return nullptr; }

void* _Nembro_StructBase::_castById(qv::ClassId id)
{
    return id == classId() ? static_cast<_Nembro_StructBase*>(this) : nullptr;
}

qv::ClassId _Nembro_StructBase::classId() { return qv::ClassIdOf(structClassMarker); }

void* _Nembro_AddressableStruct::_narrow(const _Nembro_BoundType& boundType)
{
    return boundType == _addressableBoundType() ? static_cast<_Nembro_AddressableStruct*>(this) : nullptr;
}

const _Nembro_BoundType& _Nembro_AddressableStruct::_addressableBoundType()
{
    // The type code is built before the binding made from its reference, and statics are destroyed
    // in reverse, so the binding goes first.
    static const qv::StaticTypeCode<_Nembro_IDL_StructType> code{
        {"Nembro:Nembro/AddressableStruct:1.0", "Nembro::AddressableStruct", 0, nullptr,
         static_cast<_Nembro_TypeRef*>(nullptr), 0, 0}};
    static const _Nembro_BoundType bound = _Nembro_CoreMapping::instance().bindType(code.ref, 0, nullptr);
    return bound;
}
