// Argument lists: what travels in a request body (the in and inout arguments)
// and in a reply body (the result, then the out and inout arguments), each in
// index order with no names or tags. Generated stubs build one list per call on
// their own stack; its arguments borrow the caller's variables.
#pragma once

#include <cstdint>
#include <type_traits>

#include "broker/core/mapping.h"
#include "broker/core/qvl_arg.h"

class _Nembro_Transport_OutStream;
class _Nembro_Transport_InStream;

class _Nembro_ArgList : public BrokerAllocated {
public:
    _Nembro_ArgList() = default;
    _Nembro_ArgList(const _Nembro_ArgList&) = delete;
    _Nembro_ArgList& operator=(const _Nembro_ArgList&) = delete;
    virtual ~_Nembro_ArgList() = default;

    // The number of arguments, the result not counted.
    virtual uint32_t count() const = 0;
    // Argument `index`; an index at or past the count yields an argument in the
    // constructed state that is no part of the list (see each list).
    virtual _Nembro_Arg& arg(uint32_t index) = 0;
    virtual const _Nembro_Arg& arg(uint32_t index) const = 0;
    virtual _Nembro_Arg& result() = 0;
    virtual const _Nembro_Arg& result() const = 0;
    // The mapping the list's types belong to; input streams read through it.
    virtual _Nembro_Mapping* mapping() const = 0;
    // A list made on the heap counts its extra holders: _add_ref adds one and
    // answers the new count; _release of the last holder (count 0) deletes the
    // list and answers 0, otherwise it answers the count less one. Lists on the
    // stack are never released.
    virtual int32_t _add_ref() = 0;
    virtual int32_t _release() = 0;

    // Each answers 1 when every argument concerned went through and 0 at the
    // first that did not; the arguments after it are left as they were.
    // The in and inout arguments.
    virtual int marshalRequest(_Nembro_Transport_OutStream& out) const;
    // The result, then the out and inout arguments.
    virtual int marshalReply(_Nembro_Transport_OutStream& out) const;
    // Sets the stream's mapping to the list's, then reads the in and inout
    // arguments.
    virtual int unmarshalRequest(_Nembro_Transport_InStream& in);
    // Sets the stream's mapping to the list's, then reads the result and the out
    // and inout arguments.
    virtual int unmarshalReply(_Nembro_Transport_InStream& in);
};

namespace qv {

// Reports a bad argument index as a BadParameter system exception raised (one
// line on the standard error stream) and discarded; it reaches no environment.
void RaiseBadParameter();

} // namespace qv

// A list of embedded arguments of class A (_QVL_Arg or _Nembro_ErrorArg).
template <class A>
class _Nembro_StdArgList : public _Nembro_ArgList {
public:
    // Count 0, the result constructed, `mapping` kept (it must outlive the list).
    explicit _Nembro_StdArgList(_Nembro_Mapping& mapping) : mapping_(&mapping) {}

    // Argument `index` itself. An index at or past the count reports
    // BadParameter and yields, read-only, the shared empty A and, writable, an
    // A of this list's own, reset to the constructed state at each hand-out:
    // nothing a caller does to it reaches another list or the wire.
    virtual A& arg_at(uint32_t index) = 0;
    virtual const A& arg_at(uint32_t index) const = 0;
    // The result argument itself, for the stub to set.
    A& resultArg() { return result_; }

    _Nembro_Arg& arg(uint32_t index) override { return arg_at(index); }
    const _Nembro_Arg& arg(uint32_t index) const override { return arg_at(index); }
    _Nembro_Arg& result() override { return result_; }
    const _Nembro_Arg& result() const override { return result_; }
    _Nembro_Mapping* mapping() const override { return mapping_; }
    int32_t _add_ref() override { return ++references_; }
    int32_t _release() override
    {
        if (references_ == 0) {
            delete this;
            return 0;
        }
        return --references_;
    }

protected:
    A& pastTheEnd()
    {
        qv::RaiseBadParameter();
        if constexpr (std::is_same_v<A, _Nembro_ErrorArg>) {
            return _Nembro_ErrorArg::instance();
        } else {
            spare_.reset();
            return spare_;
        }
    }
    const A& pastTheEnd() const
    {
        qv::RaiseBadParameter();
        if constexpr (std::is_same_v<A, _Nembro_ErrorArg>) {
            return _Nembro_ErrorArg::instance();
        } else {
            static const A empty;
            return empty;
        }
    }

private:
    int32_t references_ = 0;
    A result_;
    _Nembro_Mapping* mapping_;
    A spare_;
};

template <class A, uint32_t N>
class _Nembro_FixedArgList : public _Nembro_StdArgList<A> {
public:
    // The N arguments constructed in index order.
    explicit _Nembro_FixedArgList(_Nembro_Mapping& mapping) : _Nembro_StdArgList<A>(mapping) {}

    uint32_t count() const override { return N; }
    A& arg_at(uint32_t index) override { return index < N ? args_[index] : this->pastTheEnd(); }
    const A& arg_at(uint32_t index) const override { return index < N ? args_[index] : this->pastTheEnd(); }

private:
    A args_[N];
};

template <class A>
class _Nembro_EmptyArgList : public _Nembro_StdArgList<A> {
public:
    explicit _Nembro_EmptyArgList(_Nembro_Mapping& mapping) : _Nembro_StdArgList<A>(mapping) {}

    uint32_t count() const override { return 0; }
    A& arg_at(uint32_t) override { return this->pastTheEnd(); }
    const A& arg_at(uint32_t) const override { return this->pastTheEnd(); }
};

// The list of a stub with N parameters (1, 2 or 4 in the device protocol).
template <uint32_t N>
class _QVL_FixedArgList : public _Nembro_FixedArgList<_QVL_Arg, N> {
public:
    explicit _QVL_FixedArgList(_Nembro_Mapping& mapping) : _Nembro_FixedArgList<_QVL_Arg, N>(mapping) {}
};

// The list of a stub without parameters; only its result is used.
class _QVL_EmptyArgList : public _Nembro_EmptyArgList<_QVL_Arg> {
public:
    explicit _QVL_EmptyArgList(_Nembro_Mapping& mapping) : _Nembro_EmptyArgList<_QVL_Arg>(mapping) {}
};

// No arguments and an error argument as result: the list of calls that carry
// nothing, such as a stub's in-process road.
class _Nembro_NullArgList : public _Nembro_EmptyArgList<_Nembro_ErrorArg> {
public:
    // On the core mapping.
    _Nembro_NullArgList() : _Nembro_NullArgList(_Nembro_CoreMapping::instance()) {}
    explicit _Nembro_NullArgList(_Nembro_Mapping& mapping) : _Nembro_EmptyArgList<_Nembro_ErrorArg>(mapping) {}
};
