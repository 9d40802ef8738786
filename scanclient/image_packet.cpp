#include "scanclient/image_packet.h"

#include <algorithm>
#include <cstring>

namespace {

// The frame before the packet: the order mark (not examined) and the
// byte-order flag, one octet.
constexpr uint32_t kFrameOctets = 5;
constexpr uint32_t kFlagAt = 4;

// The members after the buffer, from its alignment on: imageOrientation,
// stitchOrientation, endOfPage, jobCancelled, endOfJob, one octet of
// alignment, totalLines.
constexpr uint32_t kImageOrientationAt = 0;
constexpr uint32_t kStitchOrientationAt = 4;
constexpr uint32_t kEndOfPageAt = 8;
constexpr uint32_t kJobCancelledAt = 9;
constexpr uint32_t kEndOfJobAt = 10;
constexpr uint32_t kTotalLinesAt = 12;
constexpr uint32_t kTrailerOctets = 16;
static_assert(ScanPacket::kMemberCount == 7, "the packet's members after its buffer are the trailer's");

// CDR alignment: what brings a count of octets to a multiple of 4 before
// an unsigned long.
constexpr uint32_t kULongAlignment = 4;
uint32_t PaddingAt(uint32_t count) { return (kULongAlignment - count % kULongAlignment) % kULongAlignment; }
uint32_t PaddingBefore(const CDR::InStream& in) { return PaddingAt(static_cast<uint32_t>(in.byte_count())); }

// What follows a buffer that ends at stream octet `end` when the next packet
// is like this one: its trailer, then the next packet's frame and count up to
// its buffer, the forecast's gap.
uint32_t OctetsToNextBuffer(uint32_t end)
{
    const uint32_t nextFrame = end + PaddingAt(end) + kTrailerOctets;
    const uint32_t count = nextFrame + kFrameOctets;
    return count + PaddingAt(count) + sizeof(uint32_t) - end;
}

// The unsigned long at `at` in the stream's byte order.
uint32_t ULongAt(const CDR::InStream& in, const uint8_t* at)
{
    uint32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return in.swapping() ? __builtin_bswap32(value) : value;
}

}  // namespace

PacketRead ReadImagePacket(GIOP_Transport::InStream& in, bool applyByteOrder, uint64_t maxLength, ScanPacket& packet,
                           PacketPayloadRoom* payloadRoom)
{
    // The fixed parts of a packet are taken as blocks and decoded here: a
    // page is thousands of packets, and a read per member would make them
    // a dozen small reads each.
    uint8_t frame[kFrameOctets];
    if (!in.read_octets(frame, kFrameOctets)) return PacketRead::FrameFailed;
    if (applyByteOrder) in.set_byte_order(frame[kFlagAt] != 0 ? 1 : 0);
    // The buffer's count is judged before its octets come.
    uint8_t count[kULongAlignment - 1 + sizeof(uint32_t)];
    const uint32_t countPadding = PaddingBefore(in);
    if (!in.read_octets(count, countPadding + sizeof(uint32_t))) return PacketRead::PacketFailed;
    const uint32_t length = ULongAt(in, count + countPadding);
    if (length > maxLength) return PacketRead::TooLong;
    uint32_t outside = 0;
    if (payloadRoom) {
        outside = std::min(length, payloadRoom->room);
        // A page's packets are mostly as long as each other: the next ones'
        // buffers are forecast to follow this one in the room, after what is
        // read elsewhere (the rest of a buffer cut by the room's end, which
        // goes into the packet, its trailer and the next frame and count).
        const GIOP_Transport::ReadForecast forecast{
            .gap = length - outside + OctetsToNextBuffer(static_cast<uint32_t>(in.byte_count()) + length),
            .run = length,
            .reach = payloadRoom->room - outside};
        if (outside > 0 && !in.read_octets_forecast(payloadRoom->at, outside, forecast)) return PacketRead::PacketFailed;
        payloadRoom->taken = outside;
    }
    // A buffer wholly taken outside holds nothing, not even the one-octet
    // block that reading no octets would allocate.
    _QVL_Sequence<unsigned char>& buffer = packet.buffer();
    if (length == outside) buffer.replace(nullptr, 0, qv::storage::Take);
    else if (!buffer.unmarshalElements(length - outside, in)) return PacketRead::PacketFailed;
    uint8_t trailer[kULongAlignment - 1 + kTrailerOctets];
    const uint32_t trailerPadding = PaddingBefore(in);
    if (!in.read_octets(trailer, trailerPadding + kTrailerOctets)) return PacketRead::PacketFailed;
    const uint8_t* members = trailer + trailerPadding;
    packet.imageOrientation(ULongAt(in, members + kImageOrientationAt));
    packet.stitchOrientation(ULongAt(in, members + kStitchOrientationAt));
    packet.endOfPage(members[kEndOfPageAt]);
    packet.jobCancelled(members[kJobCancelledAt]);
    packet.endOfJob(members[kEndOfJobAt]);
    packet.totalLines(ULongAt(in, members + kTotalLinesAt));
    return PacketRead::Ok;
}
