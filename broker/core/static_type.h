// The statics every value class keeps: its type code (a description in static
// storage and a reference to it, destroyed reference first) and, for the
// classes of the language mapping, its bound type and factory.
#pragma once

#include <new>

#include "broker/core/bound_type.h"
#include "broker/core/qvl_mapping.h"
#include "broker/core/type_ref.h"
#include "broker/core/value.h"

namespace qv {

// An uncounted description and the reference to it, for one function-local
// static: `static StaticTypeCode<D> code{{arguments of D}}; return code.ref;`
template <class Description>
struct StaticTypeCode {
    Description description;
    const _Nembro_TypeRef ref{&description};
};

// The factory of a value class: a new default instance in object form (a null
// object without memory).
template <class Self>
_Nembro_Value& NewInstance(_Nembro_Value& out, const _Nembro_BoundType&)
{
    return out.setObject(new (std::nothrow) Self);
}

// Self::_typeCode bound through the QVL mapping with flag 1 and Self's
// factory, bound once.
template <class Self>
const _Nembro_BoundType& StaticBoundType()
{
    static const _Nembro_BoundType bound =
        _QVL_Mapping::instance().bindType(Self::_typeCode(), 1, &NewInstance<Self>);
    return bound;
}

} // namespace qv
