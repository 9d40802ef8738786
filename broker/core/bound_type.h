// A type as one language mapping sees it: the type code, the mapping that
// bound it, the bind flag and the factory that makes a new default instance.
#pragma once

#include <cstdint>

#include "broker/core/type_ref.h"

class _Nembro_Mapping;

class _Nembro_BoundType {
public:
    // Puts a new default instance of the type into `out` and returns it.
    using Factory = _Nembro_Value& (*)(_Nembro_Value& out, const _Nembro_BoundType& type);

    // Nil type reference, the core mapping, flag 0, no factory.
    _Nembro_BoundType();
    _Nembro_BoundType(const _Nembro_TypeRef& typeRef, _Nembro_Mapping* mapping, int32_t flag, Factory factory)
        : typeRef_(typeRef), mapping_(mapping), flag_(flag), factory_(factory)
    {
    }
    _Nembro_BoundType(const _Nembro_BoundType&) = default;
    _Nembro_BoundType& operator=(const _Nembro_BoundType&) = default;

    const _Nembro_TypeRef& typeRef() const { return typeRef_; }
    _Nembro_Mapping* mapping() const { return mapping_; }
    int32_t flag() const { return flag_; }
    Factory factory() const { return factory_; }

    // The factory's new instance in `out`, or `out` emptied when there is no
    // factory. Returns out.
    _Nembro_Value& newValue(_Nembro_Value& out) const;

    // Equal type codes, the same mapping object and equal flags; the factory
    // takes no part.
    friend bool operator==(const _Nembro_BoundType& a, const _Nembro_BoundType& b);
    friend bool operator!=(const _Nembro_BoundType& a, const _Nembro_BoundType& b) { return !(a == b); }

    // The bound type of basic kind 2 to 10 through the core mapping with flag 0
    // (carrying the core factory, which makes a zero number); bound once. Any
    // other kind gives the nil bound type.
    static const _Nembro_BoundType& basic(int32_t kind);
    // The same with flag 1: the bound type of every basic Value.
    static const _Nembro_BoundType& basicForValue(int32_t kind);
    // Nil type code, core mapping, flag 0, no factory: what an empty Value reports.
    static const _Nembro_BoundType& nil();

private:
    _Nembro_TypeRef typeRef_;
    _Nembro_Mapping* mapping_;
    int32_t flag_ = 0;
    Factory factory_ = nullptr;
};
