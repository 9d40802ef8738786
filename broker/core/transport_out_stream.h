// The output stream interface through which every value, message header and
// object reference is written. It fixes no encoding: each implementation
// encodes the primitives its own way, and a value hands nested values back to
// the stream through `write`, so that a wrapper can intercept one class of them.
#pragma once

#include <cstdint>

class _Nembro_TxType;

class _Nembro_Transport_OutStream {
public:
    _Nembro_Transport_OutStream() = default;
    virtual ~_Nembro_Transport_OutStream() = default;

    // Every operation answers 1 for success and 0 for failure; after a failure
    // the stream's position is undefined and the caller abandons it.

    // Writes a whole value: calls the value's _marshal with this stream.
    virtual int write(_Nembro_TxType& value);
    // Writes a type-code kind and remembers where it went, for write_indirection.
    virtual int write_kind(uint32_t kind) = 0;
    virtual int write_double(double value) = 0;
    virtual int write_float(float value) = 0;
    virtual int write_ulong(uint32_t value) = 0;
    virtual int write_long(int32_t value) = 0;
    virtual int write_ushort(uint16_t value) = 0;
    virtual int write_short(int16_t value) = 0;
    virtual int write_char(char value) = 0;
    virtual int write_octet(uint8_t value) = 0;
    // 0 is false, any other value true.
    virtual int write_boolean(int32_t value) = 0;
    // A reference to the kind remembered `backCount` places back, the newest
    // being 1; 0 for a back-count of 0 or past the remembered kinds.
    virtual int write_indirection(uint32_t backCount) = 0;
    // A block with no length before it; read back only with read_octets.
    virtual int write_octets(const void* bytes, uint32_t count) = 0;
    // A block with no length before it; read back only with read_chars.
    virtual int write_chars(const void* bytes, uint32_t count) = 0;
    // Reserved; nothing calls it and every stream answers 0.
    virtual int write_reserved();

protected:
    _Nembro_Transport_OutStream(const _Nembro_Transport_OutStream&) = default;
    _Nembro_Transport_OutStream& operator=(const _Nembro_Transport_OutStream&) = default;
};
