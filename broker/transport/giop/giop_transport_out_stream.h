// GIOP message output: a CDR output stream whose transport owns the buffer and
// sends each full buffer (and the rest at the end of a message) in overflow.
#pragma once

#include <cstdint>

#include "broker/transport/cdr/cdr_out_stream.h"

namespace GIOP_Transport {

class OutStream : public CDR::OutStream {
public:
    // The transport allocates a buffer of `bufferSize` octets and installs it
    // with set_cdr_buffer before the first write.
    explicit OutStream(int32_t bufferSize) : CDR::OutStream(0, nullptr), bufferSize_(bufferSize) {}

    // The size the transport gave for its buffer.
    int32_t buffer_size() const { return bufferSize_; }

    // The transport's overflow sends the octets from the start of the buffer
    // to the write index, then restarts the write index at 0.

private:
    int32_t bufferSize_;
};

}  // namespace GIOP_Transport
