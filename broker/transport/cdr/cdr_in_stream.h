// CDR input stream: decodes primitives from a buffer that a subclass owns and
// refills through `underflow`. Alignment is counted from the first octet of the
// stream; a sender of the other byte order is read by reversing every
// multi-octet value.
#pragma once

#include <cstdint>

#include "broker/core/ms_seq.h"
#include "broker/core/transport_in_stream.h"

namespace CDR {

class InStream : public _Nembro_Transport_InStream {
public:
    // `length` valid octets at `buffer`, which the subclass owns.
    InStream(int32_t length, const unsigned char* buffer);
    InStream(const InStream&) = delete;
    InStream& operator=(const InStream&) = delete;
    ~InStream() override;

    // Each reader answers 1 with the value stored through its argument, or 0
    // when the subclass could not supply the octets (the argument is then
    // unspecified and the stream is abandoned).
    int read_double(double* value) override;
    int read_float(float* value) override;
    int read_ulong(uint32_t* value) override;
    int read_long(int32_t* value) override;
    int read_ushort(uint16_t* value) override;
    int read_short(int16_t* value) override;
    int read_char(char* value) override;
    int read_octet(uint8_t* value) override;
    // The octet's own value, widened: 0 false, anything else true.
    int read_boolean(int32_t* value) override;
    // A plain kind is remembered at the byte count where it began; an
    // indirection's offset must land on a remembered kind, whose back-count
    // (1 = newest) goes to *index.
    int read_kind(int32_t* isIndirection, uint32_t* kind, int32_t* index) override;
    // Exactly n octets; 0 octets succeed without a refill.
    int read_octets(void* octets, uint32_t n) override;
    int read_chars(void* chars, uint32_t n) override;

    // Makes at least `wanted` unread octets available, or as many as its
    // buffer holds when that is less (it may move the unread octets to the
    // start of the buffer), and answers 1; answers 0 when they cannot be had.
    // Leaves the byte count alone. Readers never trust the answer alone: they
    // check the available octets again.
    virtual int underflow(uint16_t wanted) = 0;

    // Takes the sender's byte-order boolean: swapping is on exactly when it
    // differs from this host's, so each message is read in its own order.
    void set_byte_order(int32_t senderOrder);
    int32_t swapping() const { return swap_; }

    // Octets consumed since the stream began, padding included.
    uint32_t byte_count() const { return byteCount_; }

protected:
    int32_t read_index() const { return readIndex_; }
    int32_t available() const { return length_ - readIndex_; }
    // Installs the octets a refill produced: `length` valid octets at `buffer`,
    // of which those before `readIndex` are already consumed.
    void set_cdr_window(const unsigned char* buffer, int32_t length, int32_t readIndex);
    // Counts `n` octets that a subclass delivered to a reader without passing
    // them through the buffer.
    void count_delivered(uint32_t n) { byteCount_ += n; }

private:
    // Skips padding up to the next multiple of n of the byte count.
    int align(uint32_t n);
    // At least n available octets, refilling once when short.
    int ensure(uint32_t n);
    // Takes n (at most 8) available octets, reversed when swapping.
    void take(void* value, uint32_t n, bool reverse);
    int read_aligned(void* value, uint32_t n);

    const unsigned char* buffer_;
    int32_t length_;
    int32_t readIndex_ = 0;
    uint32_t byteCount_ = 0;
    int32_t swap_ = 0;
    // Byte counts at which plain kinds were read, oldest first; never popped.
    MS_Seq<uint32_t> positions_;
};

}  // namespace CDR
