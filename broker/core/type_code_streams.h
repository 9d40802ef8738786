// The wrappers through which a type reference travels as a type code: a kind,
// then the kind's parameters straight in the stream (no encapsulation, a bound
// before an element type). A type met again inside one type code goes as an
// indirection to its first place, which is also what lets a type refer to
// itself. Every value other than a type reference passes to the wrapped stream.
#pragma once

#include <cstdint>

#include "broker/core/ms_seq.h"
#include "broker/core/transport_in_stream.h"
#include "broker/core/transport_out_stream.h"
#include "broker/core/type_ref.h"

class _Nembro_IDL_BaseType;

// One wrapper writes one type code: its scope is the types written so far.
class _Nembro_TypeRef_OutStream : public _Nembro_Transport_OutStream {
public:
    // Wraps `target`, which must outlive the wrapper.
    explicit _Nembro_TypeRef_OutStream(_Nembro_Transport_OutStream& target) : target_(target) {}

    // A type reference: an indirection when its description (other than a
    // simple or string one) is already in the scope, else its kind and its
    // parameters, each nested type through this wrapper. 0 when the wrapped
    // stream fails or a union's labels have no form. Other values go to the
    // wrapped stream.
    int write(_Nembro_TxType& value) override;
    int write_kind(uint32_t kind) override { return target_.write_kind(kind); }
    int write_double(double value) override { return target_.write_double(value); }
    int write_float(float value) override { return target_.write_float(value); }
    int write_ulong(uint32_t value) override { return target_.write_ulong(value); }
    int write_long(int32_t value) override { return target_.write_long(value); }
    int write_ushort(uint16_t value) override { return target_.write_ushort(value); }
    int write_short(int16_t value) override { return target_.write_short(value); }
    int write_char(char value) override { return target_.write_char(value); }
    int write_octet(uint8_t value) override { return target_.write_octet(value); }
    int write_boolean(int32_t value) override { return target_.write_boolean(value); }
    int write_indirection(uint32_t backCount) override { return target_.write_indirection(backCount); }
    int write_octets(const void* bytes, uint32_t count) override { return target_.write_octets(bytes, count); }
    int write_chars(const void* bytes, uint32_t count) override { return target_.write_chars(bytes, count); }

private:
    _Nembro_Transport_OutStream& target_;
    // Every description written, oldest first; they outlive the wrapper.
    MS_Seq<const _Nembro_IDL_BaseType*> scope_;
};

// One wrapper reads one type code, on the mapping of the wrapped stream.
class _Nembro_TypeRef_InStream : public _Nembro_Transport_InStream {
public:
    // Wraps `source`, which must outlive the wrapper.
    explicit _Nembro_TypeRef_InStream(_Nembro_Transport_InStream& source)
        : _Nembro_Transport_InStream(source.mapping()), source_(source)
    {
    }
    // After a failed read, the descriptions it made let go of their types
    // before they are dropped, so that a cut-short recursive type is freed
    // once and whole.
    ~_Nembro_TypeRef_InStream() override;

    // A type reference: a new counted description of the kind read (made by
    // the mapping) with its parameters, or, for an indirection, the type of
    // this scope it names. Descriptions that refer to one another through
    // indirections are bound into one cycle (so that they are freed together)
    // once the outermost of them is read. 0 for a kind without a description,
    // an indirection past the scope, a count larger than the octets left,
    // nesting past kNestingDepthLimit, no memory or a failure of the wrapped
    // stream; the target then keeps its value. Other values are read from the
    // wrapped stream.
    int read(_Nembro_TxType& value) override;
    int read_double(double* value) override { return source_.read_double(value); }
    int read_float(float* value) override { return source_.read_float(value); }
    int read_ulong(uint32_t* value) override { return source_.read_ulong(value); }
    int read_long(int32_t* value) override { return source_.read_long(value); }
    int read_ushort(uint16_t* value) override { return source_.read_ushort(value); }
    int read_short(int16_t* value) override { return source_.read_short(value); }
    int read_char(char* value) override { return source_.read_char(value); }
    int read_octet(uint8_t* value) override { return source_.read_octet(value); }
    int read_boolean(int32_t* value) override { return source_.read_boolean(value); }
    int read_kind(int32_t* isIndirection, uint32_t* kind, int32_t* index) override
    {
        return source_.read_kind(isIndirection, kind, index);
    }
    int read_octets(void* bytes, uint32_t count) override { return source_.read_octets(bytes, count); }
    int read_chars(void* bytes, uint32_t count) override { return source_.read_chars(bytes, count); }
    bool octets_left(uint32_t* count) const override { return source_.octets_left(count); }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    int readType(_Nembro_TypeRef& target);
    // The description being read reaches back to scope entry `entry`.
    void reaches(uint32_t entry);
    // An indirection from the description being read to scope entry `named`.
    void reachBack(uint32_t named);
    // Once the parameters of scope entry `at` are read: when it reaches back to
    // nothing older that is still open, it and the unsettled entries after it
    // are one type; false without memory to bind them.
    bool settle(uint32_t at);

    _Nembro_Transport_InStream& source_;
    // Every description made, oldest first, each held until the wrapper goes.
    MS_Seq<_Nembro_TypeRef> scope_;
    // Per scope entry, the oldest unsettled entry it is known to reach back
    // to (itself at first); kNone once it is settled.
    MS_Seq<uint32_t> oldestReached_;
    // The entries not settled yet, oldest first.
    MS_Seq<uint32_t> unsettled_;
    // The entries settled together last, handed to the cycle.
    MS_Seq<_Nembro_IDL_BaseType*> settling_;
    // The entry whose parameters are being read; kNone between type codes.
    uint32_t reading_ = kNone;
    bool failed_ = false;
};
