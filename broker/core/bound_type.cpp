/*
 * Gives bound types their nil state, their equality and a guarded call of their factory, leaving
 * the output empty when there is none.
 */
#include "broker/core/bound_type.h"

#include "broker/core/mapping.h"
#include "broker/core/value.h"

_Nembro_BoundType::_Nembro_BoundType() : mapping_(&_Nembro_CoreMapping::instance()) {}

_Nembro_Value& _Nembro_BoundType::newValue(_Nembro_Value& out) const
{
    if (!factory_) {
        out.clear();
        return out;
    }
    return factory_(out, *this);
}

bool operator==(const _Nembro_BoundType& a, const _Nembro_BoundType& b)
{
    return a.mapping_ == b.mapping_ && a.flag_ == b.flag_ && a.typeRef_ == b.typeRef_;
}

const _Nembro_BoundType& _Nembro_BoundType::nil()
{
    // Built on the first call, because the constructor needs the core mapping's instance.
    static const _Nembro_BoundType bound;
    return bound;
}
