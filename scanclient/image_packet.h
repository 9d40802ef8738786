// The framing of the image data stream: before each ScanPacket the device
// sends a four-octet order mark (not examined), its byte-order flag and
// alignment. Alignment counts from the first octet of the page, which is the
// first octet the page's stream takes, so every packet starts on four.
#pragma once

#include <cstdint>

#include "broker/broker.h"
#include "protocol/scan/scan_packet.h"

enum class PacketRead {
    Ok,
    FrameFailed,   // the order mark or the byte-order flag did not arrive
    PacketFailed,  // the packet did not arrive whole or did not decode
    TooLong,       // its buffer count is beyond what the page can still take
};

// Room outside the packet for the first octets of its buffer: they are read
// from the stream straight to `at`, up to `room` of them, before the members
// after the buffer are decoded (so the caller learns only afterwards whether
// they count); `taken` tells how many went there.
struct PacketPayloadRoom {
    uint8_t* at = nullptr;
    uint32_t room = 0;
    uint32_t taken = 0;
};

// Reads the next packet of the page into `packet`. With `applyByteOrder`
// the packet's flag sets the stream's byte order for it; otherwise the flag
// is read and ignored. A buffer count above `maxLength` is refused before
// any of its octets is read. With `payloadRoom` the buffer's first octets go
// there and only the rest to the packet's buffer, and the stream is told
// that the next packets, as long, will follow it in the room (the caller
// withdraws that forecast before the room leaves its hands). The packet's buffer grows only as its octets arrive, so a false
// count costs no more than what was sent.
PacketRead ReadImagePacket(GIOP_Transport::InStream& in, bool applyByteOrder, uint64_t maxLength, ScanPacket& packet,
                           PacketPayloadRoom* payloadRoom = nullptr);
