// The client stub of every device operation, given in one line by its
// interface, its operation name, its parameter names and, through the
// holders, their directions:
//
//     uint32_t Reserve(uint32_t& reservationId, uint32_t timeout, _QVL_Environment& env)
//     {
//         return qv::TwoWay<Scan2, "Reserve", "reservationId", "timeout">::call(
//             *this, env, QVL_OUT(reservationId), QVL_IN(timeout));
//     }
//
// A direction is checked against the parameter's declaration, which only the
// holder macros see: an out or inout parameter taken by value would compile
// into a stub that reads the reply into its own copy and sends nothing, so it
// is refused at compile time, as is an in parameter taken by non-const
// reference, whose caller expects an answer that never comes.
//
// A call's failure is judged by its environment alone: a system exception
// stays as the broker left it, any other becomes Unknown, and a failed
// operation returns 0. Every argument borrows the caller's own storage, so the
// reply lands straight in the caller's variables and records.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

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

// The holder of a parameter's storage: a basic value of the number's kind, or
// the object form of a string, a record or an object reference, which the
// reply is read into in place. An in parameter taken by value is the stub's
// own copy; one taken by const reference is written from the caller's object.
template <class T>
_Nembro_Value holderOf(T& value)
{
    using Stored = std::remove_const_t<T>;
    Stored* storage = const_cast<Stored*>(&value);
    if constexpr (std::is_same_v<Stored, uint32_t>) {
        return _Nembro_Value::fromULong(storage);
    } else if constexpr (std::is_same_v<Stored, int32_t>) {
        return _Nembro_Value::fromLong(storage);
    } else {
        static_assert(std::is_base_of_v<_Nembro_TxType, Stored>,
                      "a parameter is a 32-bit number or a value that travels");
        return _Nembro_Value::fromObject(storage);
    }
}

template <class Declared>
inline constexpr bool kTakenForWriting =
    std::is_lvalue_reference_v<Declared> && !std::is_const_v<std::remove_reference_t<Declared>>;

// The directions, each given the parameter's declared type (QVL_IN, QVL_OUT,
// QVL_INOUT pass it); a bare call cannot deduce it and does not compile.
template <class Declared>
Param in(std::type_identity_t<Declared>& value)
{
    static_assert(!kTakenForWriting<Declared>, "an in parameter is taken by value or by const reference");
    return {qv::ArgIn, holderOf(value)};
}
template <class Declared>
Param out(std::type_identity_t<Declared>& value)
{
    static_assert(kTakenForWriting<Declared>, "an out parameter is taken by non-const reference");
    return {qv::ArgOut, holderOf(value)};
}
template <class Declared>
Param inout(std::type_identity_t<Declared>& value)
{
    static_assert(kTakenForWriting<Declared>, "an inout parameter is taken by non-const reference");
    return {qv::ArgInOut, holderOf(value)};
}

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

// A stub's parameter with its direction, checked against its declaration.
#define QVL_IN(parameter) qv::in<decltype(parameter)>(parameter)
#define QVL_OUT(parameter) qv::out<decltype(parameter)>(parameter)
#define QVL_INOUT(parameter) qv::inout<decltype(parameter)>(parameter)
