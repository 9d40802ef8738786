// CDR input from octets that the stream does not own; reading past their end
// fails at once, since nothing can refill them.
#pragma once

#include <cstdint>

#include "broker/transport/cdr/cdr_in_stream.h"
#include "broker/transport/cdr/iop_octet_seq.h"

class _IOP_SequenceInStream : public CDR::InStream {
public:
    // Reads `length` octets at `buffer`, which must outlive the stream.
    _IOP_SequenceInStream(int32_t length, const unsigned char* buffer) : CDR::InStream(length, buffer) {}

    // Reads the octets of `seq`, which must outlive the stream.
    explicit _IOP_SequenceInStream(const _IOP_OctetSeq& seq)
        : _IOP_SequenceInStream(static_cast<int32_t>(seq.length()), seq.data())
    {
    }

    // Always 0: there is nothing beyond the octets given.
    int underflow(uint16_t) override { return 0; }

    // Every octet is already there: the unread ones are all that is left.
    bool octets_left(uint32_t* count) const override
    {
        *count = static_cast<uint32_t>(available());
        return true;
    }
};
