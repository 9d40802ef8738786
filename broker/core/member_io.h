// How the addressable faces move one member or element: written through its
// view, read in place or made and stored.
#pragma once

#include "broker/core/bound_type.h"
#include "broker/core/mapping.h"
#include "broker/core/transport_in_stream.h"
#include "broker/core/type_kind.h"
#include "broker/core/value.h"

namespace qv {

// The null and void kinds, whose values have no wire form.
inline bool HasNoWireForm(const _Nembro_TypeRef& type)
{
    return type.kind() == tk_null || type.kind() == tk_void;
}

// Reads into `view` when it holds something. Otherwise makes a value of `type`
// through the mapping of `owner`'s bound type (flag 0, no factory), reads it
// and hands it to `store` (mode Take, which answers 1 stored or 0 refused). 1 or
// 0; a made value that was not read or not stored is released, so the caller
// never owns it. A type of which no value can be made (an alias, say) fails
// unless it has no wire form, so that nothing is reported as read that was
// not.
template <class Store>
int ReadInPlaceOrMake(const _Nembro_TxType& owner, const _Nembro_Value& view, const _Nembro_TypeRef& type,
                              _Nembro_Transport_InStream& in, Store store)
{
    if (!view.isEmpty()) return view.read(in);
    _Nembro_BoundType bound;
    owner._boundType().mapping()->bind(bound, type, 0, nullptr);
    _Nembro_Value made;
    bound.newValue(made);
    if (made.isEmpty()) return HasNoWireForm(type) ? 1 : 0;
    if (!made.read(in) || !store(made)) {
        made.release();
        return 0;
    }
    return 1;
}

// Writes a member's or element's view. An empty view (storage that could not
// be made) fails unless the type is null or void, whose values have no wire
// form, so that nothing is reported as written that was not.
inline int WriteView(const _Nembro_Value& view, const _Nembro_TypeRef& type, _Nembro_Transport_OutStream& out)
{
    if (view.isEmpty()) return HasNoWireForm(type) ? 1 : 0;
    return view.write(out);
}

} // namespace qv
