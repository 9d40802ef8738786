// CDR output into a heap buffer of the stream's own that grows by a fixed
// step whenever it is full; its octets are taken out as an octet sequence.
#pragma once

#include <cstdint>
#include <memory>

#include "broker/transport/cdr/cdr_out_stream.h"
#include "broker/transport/cdr/iop_octet_seq.h"
#include "broker/transport/os/os_memory.h"

class _IOP_SequenceOutStream : public CDR::OutStream {
public:
    // Allocates `initialSize` octets; the buffer then grows by that many at a
    // time. When the first allocation fails every write fails.
    explicit _IOP_SequenceOutStream(int32_t initialSize);

    // Grows the buffer by one step, keeping the octets and the write index.
    // Answers 0, changing nothing, when the heap cannot serve the larger buffer
    // or its size would pass what a 32-bit size holds.
    int overflow() override;

    // Makes a body that is marshalled apart align as it will in its final
    // place, `count` octets into the enclosing stream.
    void set_byte_count(uint32_t count) { set_byte_count_to(count); }

    // A copy of the octets written so far; an empty sequence when the copy
    // cannot be allocated.
    _IOP_OctetSeq to_octet_seq() const;

    // The octets written so far, from the start of the buffer.
    const unsigned char* octets() const { return cdr_buffer(); }
    uint32_t octet_count() const { return static_cast<uint32_t>(write_index()); }
    // The current capacity and growth step.
    int32_t size() const { return cdr_size(); }
    int32_t growth_step() const { return step_; }

private:
    int32_t step_;
    std::unique_ptr<unsigned char[], BrokerFree> buffer_;
};
