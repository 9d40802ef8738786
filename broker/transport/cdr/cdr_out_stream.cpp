#include "broker/transport/cdr/cdr_out_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "broker/transport/cdr/cdr_byte_order.h"

namespace CDR {

namespace {

int32_t roundDownTo4(int32_t size) { return size > 0 ? size & ~int32_t{3} : 0; }

}  // namespace

OutStream::OutStream(int32_t size, unsigned char* buffer)
    : buffer_(buffer), size_(roundDownTo4(size)), byteOrder_(NativeByteOrder)
{
}

OutStream::~OutStream() = default;

void OutStream::set_cdr_buffer(unsigned char* buffer, int32_t size)
{
    buffer_ = buffer;
    size_ = roundDownTo4(size);
}

int OutStream::align(uint32_t n)
{
    // n is a primitive's size, a power of two: the mask is the remainder.
    uint32_t pad = (0u - byteCount_) & (n - 1);
    // Padding is written as zero so that no stale heap octet reaches the wire
    // and equal values always encode to equal octets.
    while (pad > 0) {
        if (room() <= 0) {
            if (!overflow() || room() <= 0) return 0;
        }
        uint32_t take = std::min(pad, static_cast<uint32_t>(room()));
        std::memset(buffer_ + writeIndex_, 0, take);
        writeIndex_ += static_cast<int32_t>(take);
        byteCount_ += take;
        pad -= take;
    }
    return 1;
}

int OutStream::reserve(uint32_t n)
{
    if (room() >= static_cast<int32_t>(n)) return 1;
    // An overflow that leaves too little room would make the store overrun.
    return overflow() && room() >= static_cast<int32_t>(n) ? 1 : 0;
}

void OutStream::put(const void* octets, uint32_t n)
{
    std::memcpy(buffer_ + writeIndex_, octets, n);
    writeIndex_ += static_cast<int32_t>(n);
    byteCount_ += n;
}

int OutStream::write_aligned(const void* value, uint32_t n)
{
    if (!align(n) || !reserve(n)) return 0;
    put(value, n);
    return 1;
}

int OutStream::write_double(double value)
{
    // Two 4-octet halves, low-order first, each of which may open a new buffer.
    uint64_t bits = std::bit_cast<uint64_t>(value);
    uint32_t halves[2] = {static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)};
    if (!align(8)) return 0;
    for (uint32_t half : halves) {
        if (!reserve(4)) return 0;
        put(&half, 4);
    }
    return 1;
}

int OutStream::write_float(float value) { return write_aligned(&value, 4); }
int OutStream::write_ulong(uint32_t value) { return write_aligned(&value, 4); }
int OutStream::write_long(int32_t value) { return write_aligned(&value, 4); }
int OutStream::write_ushort(uint16_t value) { return write_aligned(&value, 2); }
int OutStream::write_short(int16_t value) { return write_aligned(&value, 2); }
int OutStream::write_char(char value) { return write_aligned(&value, 1); }
int OutStream::write_octet(uint8_t value) { return write_aligned(&value, 1); }
int OutStream::write_boolean(int32_t value) { return write_octet(value != 0 ? 1 : 0); }

int OutStream::write_kind(uint32_t kind)
{
    if (!align(4) || !reserve(4)) return 0;
    if (positions_.append(byteCount_) == MS_Seq<uint32_t>::kNoIndex) return 0;
    put(&kind, 4);
    return 1;
}

int OutStream::write_indirection(uint32_t backCount)
{
    if (!write_long(-1)) return 0;
    const uint32_t remembered = positions_.length();
    if (backCount == 0 || backCount > remembered) return 0;
    const uint32_t target = positions_[remembered - backCount];
    // The offset counts from the end of its own field; the 0xFFFFFFFF left the
    // count aligned, so the field begins at the current count.
    return write_long(static_cast<int32_t>(target - (byteCount_ + 4)));
}

int OutStream::write_octets(const void* block, uint32_t n)
{
    const unsigned char* octets = static_cast<const unsigned char*>(block);
    while (n > 0) {
        if (room() <= 0) {
            if (!overflow() || room() <= 0) return 0;
        }
        uint32_t take = std::min(n, static_cast<uint32_t>(room()));
        put(octets, take);
        octets += take;
        n -= take;
    }
    return 1;
}

int OutStream::write_chars(const void* chars, uint32_t n) { return write_octets(chars, n); }

}  // namespace CDR
