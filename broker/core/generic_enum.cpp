/*
 * Clones, casts and makes enum values whose type is known only at run time; a failed allocation
 * yields a value holding a null object.
 */
#include "broker/core/generic_enum.h"

#include <new>

namespace {
qv::ClassMarker genericEnumClassMarker;
} // namespace

_Nembro_Value _Nembro_GenericEnum::_clone() const
{
    return _Nembro_Value::fromObject(new (std::nothrow) _Nembro_GenericEnum(*this));
}

void* _Nembro_GenericEnum::_castById(qv::ClassId id)
{
    // The void pointer must come from a cast to the class the id names, since faces that are
    // virtual bases can lie at other addresses.
    if (id == classId()) return static_cast<_Nembro_GenericEnum*>(this);
    return _Nembro_EnumBase::_castById(id);
}

qv::ClassId _Nembro_GenericEnum::classId() { return qv::ClassIdOf(genericEnumClassMarker); }

_Nembro_Value& _Nembro_GenericEnum::_factory(_Nembro_Value& out, const _Nembro_BoundType& type)
{
    return out.setObject(new (std::nothrow) _Nembro_GenericEnum(type));
}
