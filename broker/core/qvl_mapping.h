// The language mapping that the generated protocol code binds its classes
// through, "QVL" 1.0.
#pragma once

#include "broker/core/mapping.h"

class _QVL_Mapping : public _Nembro_Mapping {
public:
    // Basic kinds give the shared basic bound type and strings the string's
    // bound type, whatever flag and factory were asked; other kinds keep a
    // given factory. Without one, the any kind gives the any's bound type, an
    // object reference the language mapping's object reference,
    // struct, union, enum, sequence and array the factory of their generic
    // value, and an exception the bound type of the class registered for its
    // repository id, else the generic exception's factory; the other kinds
    // are bound without a factory, so a bound type of them makes no value and
    // reading one fails.
    _Nembro_BoundType& bind(_Nembro_BoundType& out, const _Nembro_TypeRef& typeCode, int32_t flag,
                            _Nembro_BoundType::Factory factory) override;
    // The process's QVL mapping, built on first use.
    static _QVL_Mapping& instance();

private:
    _QVL_Mapping() : _Nembro_Mapping("QVL", 1.0) {}
};
