// CDR output stream: encodes primitives into a buffer that a subclass owns and
// empties or grows through `overflow`. Alignment is counted from the first
// octet of the stream, not from the start of the current buffer, so it survives
// every refill.
#pragma once

#include <cstdint>

#include "broker/core/ms_seq.h"
#include "broker/core/transport_out_stream.h"

namespace CDR {

class OutStream : public _Nembro_Transport_OutStream {
public:
    // `size` is rounded down to a multiple of 4; `buffer` may be null when the
    // subclass supplies it (with set_cdr_buffer) before the first write.
    OutStream(int32_t size, unsigned char* buffer);
    OutStream(const OutStream&) = delete;
    OutStream& operator=(const OutStream&) = delete;
    // The buffer belongs to the subclass and is left alone.
    ~OutStream() override;

    // Each writer answers 1 when the value went into the stream, 0 when the
    // subclass could not make room; after a 0 the stream is abandoned.

    // A ulong kind; the byte count at which it begins is remembered.
    int write_kind(uint32_t kind) override;
    int write_double(double value) override;
    int write_float(float value) override;
    int write_ulong(uint32_t value) override;
    int write_long(int32_t value) override;
    int write_ushort(uint16_t value) override;
    int write_short(int16_t value) override;
    int write_char(char value) override;
    int write_octet(uint8_t value) override;
    // Any non-zero value goes out as the octet 1.
    int write_boolean(int32_t value) override;
    // 0xFFFFFFFF, then the offset from the end of the offset field back to the
    // kind remembered `backCount` places back (1 = newest). For a back-count
    // of 0 or past the remembered kinds it answers 0 after the 0xFFFFFFFF.
    int write_indirection(uint32_t backCount) override;
    // The n octets as given, unaligned; 0 octets succeed without a refill.
    int write_octets(const void* octets, uint32_t n) override;
    int write_chars(const void* chars, uint32_t n) override;

    // Makes room in the buffer: empties it (restarting the write index) or
    // grows it by at least 8 octets. Answers 0 when the stream cannot go on.
    // Leaves the byte count alone.
    virtual int overflow() = 0;

    // Hands the buffered octets to the subclass (through overflow).
    int flush() { return overflow(); }

    // Octets put into the stream since it began, padding included.
    uint32_t byte_count() const { return byteCount_; }
    // What an encapsulation written on this stream announces in its first octet.
    int32_t byte_order() const { return byteOrder_; }

protected:
    unsigned char* cdr_buffer() const { return buffer_; }
    int32_t cdr_size() const { return size_; }
    int32_t write_index() const { return writeIndex_; }
    // Installs a new buffer of `size` octets (rounded down to a multiple of 4);
    // the write index stays, so a grown copy of the old buffer continues.
    void set_cdr_buffer(unsigned char* buffer, int32_t size);
    // Starts filling the buffer from its first octet again, after its octets
    // were sent.
    void restart_buffer() { writeIndex_ = 0; }
    // Makes the stream align as if `count` octets preceded it.
    void set_byte_count_to(uint32_t count) { byteCount_ = count; }

private:
    int32_t room() const { return size_ - writeIndex_; }
    // Zero padding up to the next multiple of n of the byte count (n is 1, 2, 4 or 8).
    int align(uint32_t n);
    // At least n octets of room, calling overflow once when short.
    int reserve(uint32_t n);
    // Stores n octets into room already made.
    void put(const void* octets, uint32_t n);
    int write_aligned(const void* value, uint32_t n);

    unsigned char* buffer_;
    int32_t size_;
    int32_t writeIndex_ = 0;
    uint32_t byteCount_ = 0;
    int32_t byteOrder_;
    // Byte counts at which kinds were written, oldest first; never popped.
    MS_Seq<uint32_t> positions_;
};

}  // namespace CDR
