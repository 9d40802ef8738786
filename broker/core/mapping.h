// A mapping decides which class stands for an IDL type in memory: binding a
// type code through it gives a bound type with a factory. The core mapping is
// the broker's own, for the types the broker itself handles.
#pragma once

#include <cstdint>

#include "broker/core/bound_type.h"
#include "broker/core/nembro_string.h"

class _Nembro_Mapping {
public:
    _Nembro_Mapping(const char* name, double version) : name_(name), version_(version) {}
    _Nembro_Mapping(const _Nembro_Mapping&) = delete;
    _Nembro_Mapping& operator=(const _Nembro_Mapping&) = delete;
    virtual ~_Nembro_Mapping() = default;

    // `out` becomes the type bound through this mapping; returns out. The base
    // keeps the given flag and factory.
    virtual _Nembro_BoundType& bind(_Nembro_BoundType& out, const _Nembro_TypeRef& typeCode, int32_t flag,
                                    _Nembro_BoundType::Factory factory);
    // A new, empty, counted description for a kind read from a stream, or null
    // for kind 13, a kind outside 0 to 22 or no memory.
    virtual _Nembro_IDL_BaseType* newTypeForKind(int32_t kind);
    // `out` becomes a copy of `in`.
    virtual void copyTypeRef(_Nembro_TypeRef& out, const _Nembro_TypeRef& in);
    // Equal names and equal versions (a version that is not a number equals
    // nothing).
    virtual int equals(const _Nembro_Mapping& other) const;

    // bind into a new bound type.
    _Nembro_BoundType bindType(const _Nembro_TypeRef& typeCode, int32_t flag, _Nembro_BoundType::Factory factory)
    {
        _Nembro_BoundType out;
        bind(out, typeCode, flag, factory);
        return out;
    }

    const _Nembro_String& name() const { return name_; }
    double version() const { return version_; }

private:
    _Nembro_String name_;
    double version_;
};

// The broker's own mapping, "Nembro Core" 1.0.
class _Nembro_CoreMapping : public _Nembro_Mapping {
public:
    // Without a factory, the core factory: a zero number for basic kinds, a nil
    // type reference for kind 12, a nil object reference for kind 14, a nil
    // string for kind 18, nothing otherwise.
    _Nembro_BoundType& bind(_Nembro_BoundType& out, const _Nembro_TypeRef& typeCode, int32_t flag,
                            _Nembro_BoundType::Factory factory) override;
    // The process's core mapping, built on first use.
    static _Nembro_CoreMapping& instance();

private:
    _Nembro_CoreMapping() : _Nembro_Mapping("Nembro Core", 1.0) {}
};
