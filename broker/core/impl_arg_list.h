// An argument list described at run time by bound types, modes and names, whose
// arguments own values made by the bound types' factories: the list of calls
// that no generated stub makes, such as the remote type query.
#pragma once

#include <cstdint>
#include <memory>

#include "broker/core/arg_list.h"
#include "broker/core/bound_type.h"

class _Nembro_Impl_ArgList : public _Nembro_ArgList {
public:
    class Arg : public _Nembro_Arg {
    public:
        Arg() = default;
        Arg(const Arg&) = delete;
        Arg& operator=(const Arg&) = delete;
        // Releases the value.
        ~Arg() override;

        // Owns a new value of `type` (empty when the type has no factory); 0
        // when the factory could not make it.
        int set(const _Nembro_BoundType& type, int32_t mode, const _Nembro_String& name);

        _Nembro_Value value() const override { return value_; }
        // Out while the value is empty.
        int32_t mode() const override { return value_.isEmpty() ? qv::ArgOut : mode_; }
        // Nil while the value is empty.
        _Nembro_String name() const override { return value_.isEmpty() ? _Nembro_String() : name_; }

    private:
        int32_t mode_ = qv::ArgOut;
        _Nembro_Value value_;
        _Nembro_String name_;
    };

    // What an index past the end yields: it holds nothing and cannot be
    // changed, so one instance serves every list.
    class ErrorArg : public _Nembro_Arg {
    public:
        _Nembro_Value value() const override { return {}; }
        int32_t mode() const override { return qv::ArgOut; }
        _Nembro_String name() const override { return {}; }
        static ErrorArg& instance();
    };

    // The result from `resultType` (out, no name), argument i from types[i],
    // modes[i] and names[i]. When the arguments or one of their values cannot
    // be allocated the list has no arguments and allocated() answers 0: the
    // caller then reports MemoryAllocation, and the four marshalling operations
    // answer 0 so that no request goes out without its arguments.
    _Nembro_Impl_ArgList(const _Nembro_BoundType& resultType, uint32_t n, const int32_t* modes,
                         const _Nembro_BoundType* types, const _Nembro_String* names);

    // 1 when every argument and the result were made.
    int allocated() const { return allocated_; }

    uint32_t count() const override { return count_; }
    // Argument `index`, or the shared ErrorArg past the end (nothing reported).
    _Nembro_Arg& arg(uint32_t index) override;
    const _Nembro_Arg& arg(uint32_t index) const override;
    _Nembro_Arg& result() override { return result_; }
    const _Nembro_Arg& result() const override { return result_; }
    // The core mapping.
    _Nembro_Mapping* mapping() const override;
    int32_t _add_ref() override { return ++references_; }
    int32_t _release() override;

    int marshalRequest(_Nembro_Transport_OutStream& out) const override;
    int marshalReply(_Nembro_Transport_OutStream& out) const override;
    int unmarshalRequest(_Nembro_Transport_InStream& in) override;
    int unmarshalReply(_Nembro_Transport_InStream& in) override;

private:
    uint32_t count_ = 0;
    int32_t references_ = 0;
    std::unique_ptr<Arg[]> args_;
    Arg result_;
    int allocated_ = 1;
};
