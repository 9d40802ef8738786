// The image data stream as a device writes it, built octet by octet from the
// wire layout rather than by the broker's encoder: per packet an order mark,
// the byte-order flag, alignment and the ScanPacket in that order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace scanclient_test {

using Bytes = std::vector<uint8_t>;

struct Packet {
    Bytes payload;
    uint32_t orientation = 1;
    bool endOfPage = false;
    bool cancelled = false;
    bool endOfJob = false;
    uint32_t totalLines = 0;
    bool bigEndian = false;
};

inline void putULong(Bytes& out, uint32_t v, bool big)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * (big ? 3 - i : i))));
}

// One packet, starting on a multiple of four as every packet of a page does.
inline void appendPacket(Bytes& out, const Packet& p)
{
    const bool big = p.bigEndian;
    for (uint8_t mark : {0x51, 0x56, 0x50, 0x4B}) out.push_back(mark);
    out.push_back(big ? 0 : 1);
    out.insert(out.end(), 3, 0);
    putULong(out, static_cast<uint32_t>(p.payload.size()), big);
    out.insert(out.end(), p.payload.begin(), p.payload.end());
    while (out.size() % 4) out.push_back(0);
    putULong(out, p.orientation, big);
    putULong(out, 1, big);  // stitch orientation, never used
    out.push_back(p.endOfPage);
    out.push_back(p.cancelled);
    out.push_back(p.endOfJob);
    out.push_back(0);
    putULong(out, p.totalLines, big);
}

inline Bytes streamOf(const std::vector<Packet>& packets)
{
    Bytes out;
    for (const Packet& p : packets) appendPacket(out, p);
    return out;
}

// A page's raw rows cut into packets of `step` octets, the last one ending
// the page (and the job when asked) with `lines` rows.
inline std::vector<Packet> pagePackets(const Bytes& page, size_t step, uint32_t lines, uint32_t orientation = 1,
                                       bool endOfJob = true)
{
    std::vector<Packet> packets;
    for (size_t at = 0; at < page.size() || packets.empty(); at += step) {
        Packet p;
        p.payload.assign(page.begin() + static_cast<long>(std::min(at, page.size())),
                         page.begin() + static_cast<long>(std::min(at + step, page.size())));
        p.orientation = orientation;
        packets.push_back(p);
        if (at + step >= page.size()) break;
    }
    packets.back().endOfPage = true;
    packets.back().endOfJob = endOfJob;
    packets.back().totalLines = lines;
    return packets;
}

}  // namespace scanclient_test
