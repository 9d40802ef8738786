#include "scanclient/image_packet.h"

namespace {
constexpr int kOrderMarkOctets = 4;
}  // namespace

PacketRead ReadImagePacket(CDR::InStream& in, bool applyByteOrder, ScanPacket& packet)
{
    uint8_t mark = 0;
    for (int i = 0; i < kOrderMarkOctets; ++i)
        if (!in.read_octet(&mark)) return PacketRead::FrameFailed;
    int32_t order = 0;
    if (!in.read_boolean(&order)) return PacketRead::FrameFailed;
    if (applyByteOrder) in.set_byte_order(order != 0 ? 1 : 0);
    return in.read(packet) ? PacketRead::Ok : PacketRead::PacketFailed;
}
