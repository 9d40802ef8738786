#include "broker/core/growing_read.h"

#include <algorithm>
#include <cstring>

#include "broker/core/core_limits.h"

OctetBlock readGrowing(_Nembro_Transport_InStream& in, uint32_t count, BlockReader reader, uint32_t spare)
{
    const auto read = [&](unsigned char* to, uint64_t n) {
        const uint32_t n32 = static_cast<uint32_t>(n);
        return reader == BlockReader::Octets ? in.read_octets(to, n32) : in.read_chars(to, n32);
    };
    uint32_t left = 0;
    const bool vouched = in.octets_left(&left) && count <= left;
    uint64_t capacity = vouched ? count : std::min<uint64_t>(count, kOctetReadStep);
    OctetBlock block(static_cast<unsigned char*>(qvOSMalloc(capacity + spare)));
    if (!block) return nullptr;
    uint64_t got = 0;
    for (;;) {
        if (!read(block.get() + got, capacity - got)) return nullptr;
        got = capacity;
        if (got == count) break;
        const uint64_t next = std::min<uint64_t>(count, capacity * 2);
        // The heap grows the block where it can, so the octets that came are
        // seldom copied; on failure the block is still ours and freed.
        auto* grown = static_cast<unsigned char*>(qvOSRealloc(block.get(), next + spare));
        if (!grown) return nullptr;
        (void)block.release();
        block.reset(grown);
        capacity = next;
    }
    std::memset(block.get() + count, 0, spare);
    return block;
}
