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

    // The message could not be written whole: what is still buffered is
    // dropped, and its release sends nothing more, for a peer must never
    // take the front of a message for all of it.
    void abandon()
    {
        // Octets counted past those still buffered were handed to the
        // transport already.
        wentInPart_ = sentInPart_ || byte_count() > static_cast<uint32_t>(write_index());
        restart_buffer();
        abandoned_ = true;
    }
    bool abandoned() const { return abandoned_; }
    // Of an abandoned stream: some of the message reached the transport, or
    // a send of it failed part of the way. The peer may hold a piece of it,
    // so the connection can carry no further message. False means that no
    // octet of the message left: the peer cannot have seen it.
    bool went_out_in_part() const { return wentInPart_; }

    // The transport's overflow sends the octets from the start of the buffer
    // to the write index, then restarts the write index at 0.

protected:
    // Called by the transport's overflow when a send failed; `partly` when
    // some octets of that send were taken before it failed.
    void mark_send_failed(bool partly) { sentInPart_ = sentInPart_ || partly; }

private:
    int32_t bufferSize_;
    bool abandoned_ = false;
    bool sentInPart_ = false;
    bool wentInPart_ = false;
};

}  // namespace GIOP_Transport
