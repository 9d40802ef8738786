// Wire helpers for the protocol's records: the broker's own CDR encoder for
// the native little-endian form, a small big-endian encoder of the same
// alignment rules for the other order, and a reader over the octets that
// takes the sender's byte order as the image stream and replies announce it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "broker/core/transport_out_stream.h"
#include "broker/core/tx_type.h"
#include "broker/transport/cdr/iop_sequence_in_stream.h"
#include "broker/transport/cdr/iop_sequence_out_stream.h"

namespace protocol_test {

using Bytes = std::vector<uint8_t>;

// The value as the broker writes it, from an aligned start, little-endian.
inline Bytes wireOf(_Nembro_TxType& value)
{
    _IOP_SequenceOutStream out(64);
    if (!out.write(value)) return {};
    return Bytes(out.octets(), out.octets() + out.octet_count());
}

// A big-endian CDR encoder: each primitive aligned to its size from the first
// octet, padding zero, a boolean one octet.
class BigEndianOutStream : public _Nembro_Transport_OutStream {
public:
    Bytes bytes;

    int write_kind(uint32_t) override { return 0; }
    int write_double(double v) override { return put(&v, 8); }
    int write_float(float v) override { return put(&v, 4); }
    int write_ulong(uint32_t v) override { return put(&v, 4); }
    int write_long(int32_t v) override { return put(&v, 4); }
    int write_ushort(uint16_t v) override { return put(&v, 2); }
    int write_short(int16_t v) override { return put(&v, 2); }
    int write_char(char v) override { return put(&v, 1); }
    int write_octet(uint8_t v) override { return put(&v, 1); }
    int write_boolean(int32_t v) override { return write_octet(v ? 1 : 0); }
    int write_indirection(uint32_t) override { return 0; }
    int write_octets(const void* p, uint32_t n) override { return block(p, n); }
    int write_chars(const void* p, uint32_t n) override { return block(p, n); }

private:
    int put(const void* p, size_t n)
    {
        while (bytes.size() % n) bytes.push_back(0);
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = n; i > 0; --i) bytes.push_back(b[i - 1]);
        return 1;
    }
    int block(const void* p, uint32_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return 1;
    }
};

inline Bytes bigEndianWireOf(_Nembro_TxType& value)
{
    BigEndianOutStream out;
    if (!out.write(value)) return {};
    return out.bytes;
}

// Reads `value` in place from `wire`, sent in `order` (1 little-endian, 0
// big-endian); true when the read succeeded and took every octet.
inline bool readFrom(_Nembro_TxType& value, const Bytes& wire, int32_t order = 1)
{
    _IOP_SequenceInStream in(static_cast<int32_t>(wire.size()), wire.data());
    in.set_byte_order(order);
    if (!in.read(value)) return false;
    uint32_t left = 0;
    return in.octets_left(&left) && left == 0;
}

// Whether reading `value` from the first `n` octets of `wire` fails.
inline bool failsOnPrefix(_Nembro_TxType& value, const Bytes& wire, size_t n)
{
    _IOP_SequenceInStream in(static_cast<int32_t>(n), wire.data());
    return in.read(value) == 0;
}

inline void putLE32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace protocol_test
