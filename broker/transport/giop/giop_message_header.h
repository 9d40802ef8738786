// The 12-octet GIOP 1.0 message header (GIOP 15.4.1): magic, version, the
// sender's byte order and the message type; the caller writes and reads the
// ulong message size that completes it, after setting the byte order.
#pragma once

#include <cstdint>

#include "broker/transport/giop/giop_version.h"

namespace GIOP {

enum MsgType : uint8_t {
    Request = 0,
    Reply = 1,
    CancelRequest = 2,
    LocateRequest = 3,
    LocateReply = 4,
    CloseConnection = 5,
    // Asks a device for its root object reference; sent alone with size 0.
    GetObjectReference = 7,
};

// The size of a message whose sender does not know it: its end is found by
// parsing.
inline constexpr uint32_t kStreamedMessageSize = 0xFFFFFFFF;

// Octets of the header, size included; message sizes count what follows.
inline constexpr uint32_t kMessageHeaderSize = 12;

struct MessageHeader {
    // Magic and version 1.0; byte order and type 0.
    MessageHeader() = default;
    MessageHeader(int32_t byteOrder, uint8_t type) : byteOrder(byteOrder), type(type) {}

    // Magic, version, byte order, type; the stream's result.
    int encode(_Nembro_Transport_OutStream& out) const;
    // Reads the same fields. The magic is taken as it comes; the version must
    // be 1.0. 0 on a short read or another version.
    int decode(_Nembro_Transport_InStream& in);

    char magic[4] = {'G', 'I', 'O', 'P'};
    Version version;
    int32_t byteOrder = 0;
    uint8_t type = 0;
};

}  // namespace GIOP
