// What every generated client proxy shares: an object reference typed to one
// interface of the device, with that interface's repository id, type code,
// bound type and factory, and the value face that narrows and clones it. A
// proxy holds nothing but the reference; copies share the binding.
//
//     class Scan2 : public qv::Proxy<Scan2> {
//     public:
//         static constexpr const char* kRepositoryId = "IDL:Scan2:1.0";
//         ... one line per operation (client_stub.h)
//     };
#pragma once

#include <new>

#include "broker/broker.h"

namespace qv {

template <class I>
class Proxy : public _QVL_Object {
public:
    // The interface's repository id; built once.
    static const _Nembro_String& _repositoryId()
    {
        static const _Nembro_String id(I::kRepositoryId);
        return id;
    }
    // An object-reference type of the repository id and an empty name; built
    // once.
    static const _Nembro_TypeRef& _typeCode()
    {
        static const qv::StaticTypeCode<_Nembro_IDL_ObjrefType> code{
            {_Nembro_String(I::kRepositoryId), _Nembro_String(""), 0}};
        return code.ref;
    }
    // Bound through the QVL mapping with flag 1 and _factory; bound once.
    static const _Nembro_BoundType& _staticBoundType() { return qv::StaticBoundType<I>(); }
    // A new nil proxy in `out` (a null object without memory), for the broker
    // to read a reference of this interface into.
    static constexpr auto _factory = &qv::NewInstance<I>;

    const _Nembro_BoundType& _boundType() const override { return _staticBoundType(); }
    // The proxy for its interface's bound type, else the object reference's
    // answer.
    void* _narrow(const _Nembro_BoundType& boundType) override
    {
        if (boundType == _staticBoundType()) return static_cast<I*>(this);
        return _QVL_Object::_narrow(boundType);
    }
    // A new proxy sharing the binding; a null object without memory.
    _Nembro_Value _clone() const override
    {
        return _Nembro_Value::fromObject(new (std::nothrow) I(static_cast<const I&>(*this)));
    }

protected:
    // Nil.
    Proxy() = default;
    Proxy(const Proxy& other) : _Nembro_TxType(), _QVL_Object(other) {}
    // Rebinds to the other's binding, taking the new one before the old one
    // goes, so that assigning a proxy to itself keeps its binding.
    Proxy& operator=(const Proxy& other)
    {
        _QVL_Object::operator=(other);
        return *this;
    }
    // Shares `reference`'s binding.
    explicit Proxy(const _Nembro_Object& reference) : _QVL_Object(reference._binding()) {}

    // The checked conversion behind an interface's static _narrow: a proxy
    // sharing `reference`'s binding when the reference already is one of
    // this interface here, or when its object answers that it is (asked
    // through `env`, which keeps a failure of the question); nil otherwise.
    static I narrowReference(_QVL_Object& reference, _QVL_Environment& env)
    {
        if (reference._narrow(_staticBoundType()) == nullptr && !reference._is_a(_typeCode(), env.callInfo()))
            return I();
        return I(reference);
    }
};

} // namespace qv
