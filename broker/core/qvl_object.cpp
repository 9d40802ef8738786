/*
 * Gives the language mapping's object reference a bound type of its own, which narrowing tries
 * before the root class's answer.
 */
#include "broker/core/qvl_object.h"

#include "broker/core/idl_types.h"
#include "broker/core/qvl_mapping.h"
#include "broker/core/static_type.h"
#include "broker/core/value.h"

namespace {
const _Nembro_TypeRef& ownObjectTypeCode()
{
    static const qv::StaticTypeCode<_Nembro_IDL_ObjrefType> code{
        {_Nembro_String("IDL:CORBA/Object:1.0"), _Nembro_String("Object"), 0}};
    return code.ref;
}
} // namespace

void* _QVL_Object::_narrow(const _Nembro_BoundType& boundType)
{
    if (boundType == _staticBoundType()) return this;
    return _Nembro_Object::_narrow(boundType);
}

_Nembro_Value _QVL_Object::_clone() const
{
    return _Nembro_Value::fromObject(new (std::nothrow) _QVL_Object(*this));
}

const _Nembro_BoundType& _QVL_Object::_staticBoundType()
{
    // Passing a factory matters: without one, the mapping would answer an object reference kind by
    // calling this function again during its own initialisation.
    static const _Nembro_BoundType bound =
        _QVL_Mapping::instance().bindType(ownObjectTypeCode(), 0, &qv::NewInstance<_QVL_Object>);
    return bound;
}
