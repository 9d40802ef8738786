// CDR input from octets that the stream does not own; reading past their end
// fails at once, since nothing can refill them.
#pragma once

#include <cstdint>

#include "broker/transport/cdr_in_stream.h"

class _IOP_SequenceInStream : public CDR::InStream {
public:
    // Reads `length` octets at `buffer`, which must outlive the stream.
    _IOP_SequenceInStream(int32_t length, const unsigned char* buffer) : CDR::InStream(length, buffer) {}

    // Always 0: there is nothing beyond the octets given.
    int underflow(uint16_t) override { return 0; }
};
