/*
 * Turns a type kind into something in memory, in two ways. A table indexed by kind makes the empty
 * descriptions that are filled in while a type code is read, and the core factory makes default
 * values. Binding ties a type code to a mapping and a factory; the core mapping puts its own
 * factory in when the caller gives none.
 */
#include "broker/core/mapping.h"

#include <iterator>
#include <new>

#include "broker/core/idl_types.h"
#include "broker/core/nembro_object.h"
#include "broker/core/value.h"

namespace {
// The description a received kind gets, as data: a maker per kind, null for
// the kinds that have none.
using Maker = _Nembro_IDL_BaseType* (*)(int32_t kind);

// The class alone settles the kind here, so the argument is ignored; makeSimple passes it on
// because one class serves kinds 0 to 12.
template <class T>
_Nembro_IDL_BaseType* make(int32_t)
{
    return new (std::nothrow) T(1);
}
_Nembro_IDL_BaseType* makeSimple(int32_t kind) { return new (std::nothrow) _Nembro_IDL_SimpleType(kind, 1); }

constexpr Maker kMakers[] = {
    makeSimple, makeSimple, makeSimple, makeSimple, makeSimple, makeSimple, makeSimple, makeSimple, makeSimple,
    makeSimple, makeSimple, makeSimple, makeSimple,
    nullptr, // Principal
    make<_Nembro_IDL_ObjrefType>, make<_Nembro_IDL_StructType>, make<_Nembro_IDL_UnionType>,
    make<_Nembro_IDL_EnumType>, make<_Nembro_IDL_StringType>, make<_Nembro_IDL_SequenceType>,
    make<_Nembro_IDL_ArrayType>, make<_Nembro_IDL_AliasType>, make<_Nembro_IDL_ExceptType>,
};
// This checks the number of entries, not their order: each maker must stand at the index equal to
// its kind, as the null entry does at 13.
static_assert(std::size(kMakers) == qv::tk_last + 1);

template <class T>
_Nembro_Value& newObject(_Nembro_Value& out)
{
    return out.setObject(new (std::nothrow) T);
}

// The core factory: a new default instance by kind.
_Nembro_Value& coreFactory(_Nembro_Value& out, const _Nembro_BoundType& type)
{
    const int32_t kind = type.typeRef().kind();
    if (qv::IsBasicKind(kind)) return out.newBasic(kind);
    switch (kind) {
    case qv::tk_TypeCode: return newObject<_Nembro_TypeRef>(out);
    case qv::tk_string: return newObject<_Nembro_String>(out);
    case qv::tk_objref: return newObject<_Nembro_Object>(out);
    default: out.clear(); return out;
    }
}
} // namespace

// The bound type keeps a pointer to this mapping, so the mapping must outlive it.
_Nembro_BoundType& _Nembro_Mapping::bind(_Nembro_BoundType& out, const _Nembro_TypeRef& typeCode, int32_t flag,
                                         _Nembro_BoundType::Factory factory)
{
    out = _Nembro_BoundType(typeCode, this, flag, factory);
    return out;
}

_Nembro_IDL_BaseType* _Nembro_Mapping::newTypeForKind(int32_t kind)
{
    // The range tests must come before the table lookup, since a kind read from a stream can be
    // any number.
    if (kind < 0 || kind > qv::tk_last || !kMakers[kind]) return nullptr;
    return kMakers[kind](kind);
}

void _Nembro_Mapping::copyTypeRef(_Nembro_TypeRef& out, const _Nembro_TypeRef& in) { out = in; }

int _Nembro_Mapping::equals(const _Nembro_Mapping& other) const
{
    return name_ == other.name_ && version_ == other.version_ ? 1 : 0;
}

_Nembro_BoundType& _Nembro_CoreMapping::bind(_Nembro_BoundType& out, const _Nembro_TypeRef& typeCode, int32_t flag,
                                             _Nembro_BoundType::Factory factory)
{
    return _Nembro_Mapping::bind(out, typeCode, flag, factory ? factory : coreFactory);
}

_Nembro_CoreMapping& _Nembro_CoreMapping::instance()
{
    // Being built on first use, the mapping is ready even for callers that run during static
    // initialisation.
    static _Nembro_CoreMapping mapping;
    return mapping;
}
