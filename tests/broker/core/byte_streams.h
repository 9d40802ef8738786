// Test streams over a byte vector: little-endian, each primitive aligned to its
// size from the stream's first octet, a boolean as one octet. They stand in
// for the broker's encoding streams so that the core's wire forms can be
// checked byte by byte; they carry no type codes, so kinds fail.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "broker/core/transport_in_stream.h"
#include "broker/core/transport_out_stream.h"

class ByteOutStream : public _Nembro_Transport_OutStream {
public:
    std::vector<uint8_t> bytes;

    int write_kind(uint32_t) override { return 0; }
    int write_double(double v) override { return align(8) && put(&v, 8); }
    int write_float(float v) override { return align(4) && put(&v, 4); }
    int write_ulong(uint32_t v) override { return align(4) && put(&v, 4); }
    int write_long(int32_t v) override { return align(4) && put(&v, 4); }
    int write_ushort(uint16_t v) override { return align(2) && put(&v, 2); }
    int write_short(int16_t v) override { return align(2) && put(&v, 2); }
    int write_char(char v) override { return put(&v, 1); }
    int write_octet(uint8_t v) override { return put(&v, 1); }
    int write_boolean(int32_t v) override { return write_octet(v ? 1 : 0); }
    int write_indirection(uint32_t) override { return 0; }
    int write_octets(const void* p, uint32_t n) override { return put(p, n); }
    int write_chars(const void* p, uint32_t n) override { return put(p, n); }

private:
    int align(size_t n)
    {
        while (bytes.size() % n) {
            if (!put("\0", 1)) return 0;
        }
        return 1;
    }
    int put(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return 1;
    }
};

class ByteInStream : public _Nembro_Transport_InStream {
public:
    // `knowsEnd` false makes the stream answer that it cannot say how many
    // octets are left, as a streamed message does.
    explicit ByteInStream(std::vector<uint8_t> data, bool knowsEnd = true) : bytes(std::move(data)), knowsEnd_(knowsEnd)
    {
    }

    std::vector<uint8_t> bytes;
    size_t at = 0;
    // How many block reads were asked for.
    int blockReads = 0;

    int read_double(double* v) override { return align(8) && take(v, 8); }
    int read_float(float* v) override { return align(4) && take(v, 4); }
    int read_ulong(uint32_t* v) override { return align(4) && take(v, 4); }
    int read_long(int32_t* v) override { return align(4) && take(v, 4); }
    int read_ushort(uint16_t* v) override { return align(2) && take(v, 2); }
    int read_short(int16_t* v) override { return align(2) && take(v, 2); }
    int read_char(char* v) override { return take(v, 1); }
    int read_octet(uint8_t* v) override { return take(v, 1); }
    int read_boolean(int32_t* v) override
    {
        uint8_t o = 0;
        if (!read_octet(&o)) return 0;
        *v = o;
        return 1;
    }
    int read_kind(int32_t*, uint32_t*, int32_t*) override { return 0; }
    int read_octets(void* p, uint32_t n) override
    {
        ++blockReads;
        return take(p, n);
    }
    int read_chars(void* p, uint32_t n) override
    {
        ++blockReads;
        return take(p, n);
    }
    bool octets_left(uint32_t* n) const override
    {
        if (!knowsEnd_) return false;
        *n = static_cast<uint32_t>(bytes.size() - at);
        return true;
    }

private:
    int align(size_t n)
    {
        while (at % n) {
            if (at >= bytes.size()) return 0;
            ++at;
        }
        return 1;
    }
    int take(void* p, size_t n)
    {
        if (bytes.size() - at < n) return 0;
        if (n) std::memcpy(p, bytes.data() + at, n);
        at += n;
        return 1;
    }
    bool knowsEnd_;
};
