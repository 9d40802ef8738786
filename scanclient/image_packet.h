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

// Reads the next packet of the page into `packet`. With `applyByteOrder`
// the packet's flag sets the stream's byte order for it; otherwise the flag
// is read and ignored. A buffer count above `maxLength` is refused before
// any of its octets is read. The packet's buffer grows only as its octets
// arrive, so a false count costs no more than what was sent.
PacketRead ReadImagePacket(CDR::InStream& in, bool applyByteOrder, uint64_t maxLength, ScanPacket& packet);
