// A request message as a client sent it, taken apart: its headers, a reader
// positioned at its body, and the body's octets.
#pragma once

#include <cstdint>
#include <string>

#include "broker/transport/cdr/iop_sequence_in_stream.h"
#include "broker/transport/giop/giop_message_header.h"
#include "broker/transport/giop/giop_request_header.h"
#include "tests/protocol/record_wire.h"

namespace protocol_test {

struct SentRequest {
    explicit SentRequest(const Bytes& message) : octets(message), in(static_cast<int32_t>(octets.size()), octets.data())
    {
        GIOP::MessageHeader message_header;
        uint32_t size = 0;
        decoded = message_header.decode(in) && in.read_ulong(&size) && header.decode(in);
    }
    std::string operation() const { return header.operation.c_str() ? header.operation.c_str() : ""; }
    uint32_t left() const
    {
        uint32_t n = 0;
        in.octets_left(&n);
        return n;
    }
    // Where the body begins, counted from the message's first octet, which
    // is also the origin of its alignment.
    size_t bodyOffset() const { return octets.size() - left(); }
    Bytes body() const { return Bytes(octets.begin() + static_cast<std::ptrdiff_t>(bodyOffset()), octets.end()); }

    Bytes octets;
    _IOP_SequenceInStream in;
    GIOP::RequestHeader header;
    bool decoded = false;
};

}  // namespace protocol_test
