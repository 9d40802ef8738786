#include "scanclient/image_packet.h"

#include <algorithm>

namespace {
constexpr int kOrderMarkOctets = 4;
}  // namespace

PacketRead ReadImagePacket(CDR::InStream& in, bool applyByteOrder, uint64_t maxLength, ScanPacket& packet,
                           PacketPayloadRoom* payloadRoom)
{
    uint8_t mark = 0;
    for (int i = 0; i < kOrderMarkOctets; ++i)
        if (!in.read_octet(&mark)) return PacketRead::FrameFailed;
    int32_t order = 0;
    if (!in.read_boolean(&order)) return PacketRead::FrameFailed;
    if (applyByteOrder) in.set_byte_order(order != 0 ? 1 : 0);
    // The buffer, the packet's first member, is read by hand so that its
    // count is judged before its octets come; the members after it as the
    // record reads them.
    uint32_t length = 0;
    if (!in.read_ulong(&length)) return PacketRead::PacketFailed;
    if (length > maxLength) return PacketRead::TooLong;
    uint32_t outside = 0;
    if (payloadRoom) {
        outside = std::min(length, payloadRoom->room);
        if (outside > 0 && !in.read_octets(payloadRoom->at, outside)) return PacketRead::PacketFailed;
        payloadRoom->taken = outside;
    }
    if (!packet.buffer().unmarshalElements(length - outside, in)) return PacketRead::PacketFailed;
    for (uint32_t i = 1; i < ScanPacket::kMemberCount; ++i)
        if (!packet.unmarshalMember(i, in)) return PacketRead::PacketFailed;
    return PacketRead::Ok;
}
