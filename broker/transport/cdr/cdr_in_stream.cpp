/*
 * Decodes values from a window of octets and asks the subclass for more through underflow when the
 * window runs short. A primitive is read by skipping padding, making sure its octets are there and
 * then taking them; blocks are copied piece by piece. The read index is a place in the current
 * window, while the byte count runs over the whole stream and decides padding and kind positions.
 * Consuming octets must advance both, but a refill must leave the byte count alone.
 */
#include "broker/transport/cdr/cdr_in_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "broker/transport/cdr/cdr_byte_order.h"
#include "broker/transport/transport_limits.h"

namespace CDR {

InStream::InStream(int32_t length, const unsigned char* buffer) : buffer_(buffer), length_(length > 0 ? length : 0) {}

InStream::~InStream() = default;

// Takes effect from the next read, so it must be called before the first multi-octet value of a
// message.
void InStream::set_byte_order(int32_t senderOrder) { swap_ = needsSwap(senderOrder); }

void InStream::set_cdr_window(const unsigned char* buffer, int32_t length, int32_t readIndex)
{
    buffer_ = buffer;
    length_ = length;
    readIndex_ = readIndex;
}

int InStream::ensure(uint32_t n)
{
    if (available() >= static_cast<int32_t>(n)) return 1;
    // A refill that reports success but delivers less must not be read past.
    return underflow(static_cast<uint16_t>(n)) && available() >= static_cast<int32_t>(n) ? 1 : 0;
}

// At byte count 5 with n = 4 the pad is 3 and the stream moves to 8; at 8 nothing is skipped. The
// padding's contents are not checked.
int InStream::align(uint32_t n)
{
    // n is a primitive's size, a power of two: the mask is the remainder.
    uint32_t pad = (0u - byteCount_) & (n - 1);
    if (pad == 0) return 1;
    if (!ensure(pad)) return 0;
    readIndex_ += static_cast<int32_t>(pad);
    byteCount_ += pad;
    return 1;
}

// Checks nothing itself: the caller must have had ensure succeed for n octets.
void InStream::take(void* value, uint32_t n, bool reverse)
{
    unsigned char* out = static_cast<unsigned char*>(value);
    const unsigned char* in = buffer_ + readIndex_;
    if (reverse)
        std::reverse_copy(in, in + n, out);
    else
        std::memcpy(out, in, n);
    readIndex_ += static_cast<int32_t>(n);
    byteCount_ += n;
}

int InStream::read_aligned(void* value, uint32_t n)
{
    // Padding goes first because it uses up octets: with 4 available and 3 of padding, an earlier
    // check for 4 would no longer hold.
    if (!align(n) || !ensure(n)) return 0;
    take(value, n, swap_ != 0);
    return 1;
}

int InStream::read_double(double* value)
{
    // Each half is checked for on its own; a swapped double is fully reversed,
    // so its halves also change places.
    uint32_t halves[2];
    if (!align(8)) return 0;
    for (uint32_t& half : halves) {
        if (!ensure(4)) return 0;
        take(&half, 4, swap_ != 0);
    }
    // On a little endian host, 1.0 from a big endian sender arrives as 3F F0 and six zero octets.
    // The halves become 0x3FF00000 and 0, so the first one is the high half.
    uint32_t low = swap_ ? halves[1] : halves[0];
    uint32_t high = swap_ ? halves[0] : halves[1];
    *value = std::bit_cast<double>(uint64_t{high} << 32 | low);
    return 1;
}

int InStream::read_float(float* value) { return read_aligned(value, 4); }
int InStream::read_ulong(uint32_t* value) { return read_aligned(value, 4); }
int InStream::read_long(int32_t* value) { return read_aligned(value, 4); }
int InStream::read_ushort(uint16_t* value) { return read_aligned(value, 2); }
int InStream::read_short(int16_t* value) { return read_aligned(value, 2); }
int InStream::read_char(char* value) { return read_aligned(value, 1); }
int InStream::read_octet(uint8_t* value) { return read_aligned(value, 1); }

int InStream::read_boolean(int32_t* value)
{
    // The wire carries one octet but the target is a 32-bit word, so reading straight into it
    // would leave three octets unset.
    unsigned char octet = 0;
    if (!read_octet(&octet)) return 0;
    *value = octet;
    return 1;
}

int InStream::read_kind(int32_t* isIndirection, uint32_t* kind, int32_t* index)
{
    if (!read_ulong(kind)) return 0;
    if (*kind != 0xFFFFFFFF) {
        *isIndirection = 0;
        // The kind's four octets are already consumed, so its start, after any padding, is the
        // count minus 4.
        return positions_.append(byteCount_ - 4) == MS_Seq<uint32_t>::kNoIndex ? 0 : 1;
    }
    *isIndirection = 1;
    int32_t offset = 0;
    if (!read_long(&offset)) return 0;
    // Counted from the end of the offset field, where the stream now stands.
    const uint32_t target = byteCount_ + static_cast<uint32_t>(offset);
    const uint32_t remembered = positions_.length();
    for (uint32_t i = 0; i < remembered; ++i) {
        // With kinds remembered at 0 and 20, a marker at 24 and an offset of -32 ending at 32, the
        // target is 0. It matches i = 0, giving back-count 2.
        if (positions_[i] == target) {
            *index = static_cast<int32_t>(remembered - i);
            return 1;
        }
    }
    return 0;
}

int InStream::read_octets(void* block, uint32_t n)
{
    unsigned char* octets = static_cast<unsigned char*>(block);
    while (n > 0) {
        if (available() <= 0) {
            // The request is capped before the cast to 16 bits, where 65536 would turn into 0.
            if (!underflow(static_cast<uint16_t>(std::min<uint32_t>(n, kCdrLargestRefill))) || available() <= 0)
                return 0;
        }
        // For 10 octets with 6 available, 6 are copied and the next round refills for 4. A failure
        // then leaves the block partly filled.
        uint32_t take = std::min(n, static_cast<uint32_t>(available()));
        std::memcpy(octets, buffer_ + readIndex_, take);
        readIndex_ += static_cast<int32_t>(take);
        byteCount_ += take;
        octets += take;
        n -= take;
    }
    return 1;
}

int InStream::read_chars(void* chars, uint32_t n) { return read_octets(chars, n); }

}  // namespace CDR
