/*
 * Picks a bound type by kind: basic kinds and strings ignore the given factory, other kinds keep
 * it, and without one an any gets the any's own bound type.
 */
#include "broker/core/qvl_env.h"

#include "broker/core/any.h"
#include "broker/core/primitive.h"
#include "broker/core/type_kind.h"

_Nembro_BoundType& _QVL_Mapping::bind(_Nembro_BoundType& out, const _Nembro_TypeRef& typeCode, int32_t flag,
                                      _Nembro_BoundType::Factory factory)
{
    const int32_t kind = typeCode.kind();
    if (_Nembro_IsBasicKind(kind)) return out = _Nembro_BoundType::basic(kind);
    if (kind == _Nembro_tk_string) return out = _Nembro_String::_staticBoundType();
    if (factory) return _Nembro_Mapping::bind(out, typeCode, flag, factory);
    if (kind == _Nembro_tk_any) return out = _QVL_Any::_staticBoundType();
    // The kinds left over, structs and sequences included, are bound with no factory.
    return _Nembro_Mapping::bind(out, typeCode, flag, nullptr);
}

_QVL_Mapping& _QVL_Mapping::instance()
{
    static _QVL_Mapping mapping;
    return mapping;
}
