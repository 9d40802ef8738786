// The client stub of every device operation, given in one line by its
// interface, its operation name, its parameter names and, through the
// holders, their directions:
//
//     uint32_t Reserve(uint32_t& reservationId, uint32_t timeout, _QVL_Environment& env)
//     {
//         return qv::TwoWay<Scan2, "Reserve", "reservationId", "timeout">::call(
//             *this, env, qv::out(reservationId), qv::in(timeout));
//     }
//
// A call's failure is judged by its environment alone: a system exception
// stays as the broker left it, any other becomes Unknown, and a failed
// operation returns 0. Every argument borrows the caller's own storage, so the
// reply lands straight in the caller's variables and records.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "broker/broker.h"

namespace qv {

// An operation or parameter name given as a template argument, so that each
// stub keeps its own strings, built once.
template <size_t N>
struct Name {
    char text[N];
    constexpr Name(const char (&s)[N]) { std::copy_n(s, N, text); }
};

// One parameter as the stub hands it to its argument: its direction and a
// holder that views the caller's storage without owning it.
struct Param {
    int32_t mode;
    _Nembro_Value holder;
};

// In by value: the holder views the stub's own copy, the by-value parameter.
inline Param in(uint32_t& value) { return {qv::ArgIn, _Nembro_Value::fromULong(&value)}; }
// In by reference: a string, written from the caller's object.
inline Param in(const _Nembro_String& value)
{
    return {qv::ArgIn, _Nembro_Value::fromObject(const_cast<_Nembro_String*>(&value))};
}
inline Param out(uint32_t& value) { return {qv::ArgOut, _Nembro_Value::fromULong(&value)}; }
inline Param out(int32_t& value) { return {qv::ArgOut, _Nembro_Value::fromLong(&value)}; }
// A string, a record or an object reference, read in place from the reply.
inline Param out(_Nembro_TxType& value) { return {qv::ArgOut, _Nembro_Value::fromObject(&value)}; }
inline Param inout(_Nembro_TxType& value) { return {qv::ArgInOut, _Nembro_Value::fromObject(&value)}; }

// The part of a call that is the same for every operation.
struct StubCall {
    const _Nembro_String& operation;
    // The parameter names, in declaration order; `count` of them.
    const _Nembro_String* names;
    uint32_t count;
    const Param* params;
    // The result variable; null for an operation without result.
    uint32_t* result;
    bool oneway;
};

// Carries `call` to `target`, a reference of the interface whose type code is
// `interfaceType`: a nil reference or one whose in-process servant is gone gets
// InvalidObjRef with nothing sent; an in-process servant, which has no
// generated implementation in this driver, is reached over the remote road
// like any device object. `list` is the stub's empty argument list of
// `call.count` arguments.
void invokeStub(const _QVL_Object& target, const _Nembro_TypeRef& interfaceType, _QVL_Environment& env,
                _Nembro_StdArgList<_QVL_Arg>& list, const StubCall& call);

template <uint32_t N>
struct ArgListOf {
    using type = _QVL_FixedArgList<N>;
};
template <>
struct ArgListOf<0> {
    using type = _QVL_EmptyArgList;
};

enum class Reply { Result, None, Oneway };

template <class Interface, Reply Kind, Name Operation, Name... Params>
struct Stub {
    static constexpr uint32_t kCount = sizeof...(Params);

    // The operation and parameter names of this stub's remote road.
    static const _Nembro_String& operation()
    {
        static const _Nembro_String name(Operation.text);
        return name;
    }
    static const _Nembro_String* names()
    {
        if constexpr (kCount == 0) {
            return nullptr;
        } else {
            static const _Nembro_String table[kCount] = {_Nembro_String(Params.text)...};
            return table;
        }
    }

    template <class... P>
    static uint32_t run(const _QVL_Object& target, _QVL_Environment& env, P... params)
    {
        static_assert(sizeof...(P) == kCount, "one holder per parameter name");
        uint32_t result = 0;
        const Param given[kCount + 1] = {params..., Param{}};
        typename ArgListOf<kCount>::type list(_QVL_Mapping::instance());
        invokeStub(target, Interface::_typeCode(), env, list,
                   {operation(), names(), kCount, given, Kind == Reply::Result ? &result : nullptr,
                    Kind == Reply::Oneway});
        return result;
    }
};

// A two-way operation with an unsigned long result: the result, 0 on failure.
template <class Interface, Name Operation, Name... Params>
struct TwoWay {
    template <class... P>
    static uint32_t call(const _QVL_Object& target, _QVL_Environment& env, P... params)
    {
        return Stub<Interface, Reply::Result, Operation, Params...>::run(target, env, params...);
    }
};

// A two-way operation without result.
template <class Interface, Name Operation, Name... Params>
struct TwoWayVoid {
    template <class... P>
    static void call(const _QVL_Object& target, _QVL_Environment& env, P... params)
    {
        Stub<Interface, Reply::None, Operation, Params...>::run(target, env, params...);
    }
};

// A oneway operation: sent with no reply expected; only a failure to bind or
// to send leaves an exception.
template <class Interface, Name Operation, Name... Params>
struct Oneway {
    template <class... P>
    static void call(const _QVL_Object& target, _QVL_Environment& env, P... params)
    {
        Stub<Interface, Reply::Oneway, Operation, Params...>::run(target, env, params...);
    }
};

} // namespace qv
