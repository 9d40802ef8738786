/*
 * Turns code counts into canonical codes, spreads the short ones over a direct lookup and keeps
 * the long ones as a sorted list. A second pass derives combined code-and-magnitude entries from
 * that lookup, so it has to run after each build, which leaves the old entries in place. The
 * search of the long list serves bits whose lookup entry is 0.
 */
#include "imaging/huff_table.h"

#include <cstddef>

JpegError buildHuffTable(HuffTable& table, int lookupBits, const BYTE counts[16], const BYTE* values)
{
    int total = 0;
    for (int i = 0; i < 16; ++i) total += counts[i];
    // Refused before the table is touched; a failure further down leaves it partly filled.
    if (total > kMaxHuffValues) return kJpegSyntax;

    table.lookupBits = lookupBits;
    table.lookup.fill(0);
    table.longCodes.clear();
    // Canonical codes (T.81 C.2): consecutive within a length, shifted left
    // by one at each longer length.
    DWORD code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len, code <<= 1) {
        for (int i = 0; i < counts[len - 1]; ++i, ++code, ++k) {
            if (code >= (1u << len)) return kJpegSyntax;  // oversubscribed counts
            const BYTE value = values[k];
            if (len <= lookupBits) {
                const int spread = lookupBits - len;
                const DWORD first = code << spread;
                const WORD entry = static_cast<WORD>((len << 8) | value);
                // Each index that begins with the code gets its entry: at width 9, the 2-bit code
                // 01 fills 128 to 255.
                for (DWORD s = 0; s < (1u << spread); ++s) table.lookup[first | s] = entry;
            } else {
                table.longCodes.push_back(
                    {static_cast<WORD>(code << (16 - len)), static_cast<BYTE>(len), value});
            }
        }
    }
    return kJpegOk;
}

void buildFastValues(HuffTable& table)
{
    const int width = table.lookupBits;
    for (DWORD i = 0; i < (1u << width); ++i) {
        table.fastValues[i] = 0;
        const WORD entry = table.lookup[i];
        if (!entry) continue;
        const int length = entry >> 8;
        const int run = (entry >> 4) & 15;
        const int size = entry & 15;
        if (size == 0) {
            // End of block and a run of sixteen zeros: value 0, which no coefficient has.
            if (run == 0 || run == 15) table.fastValues[i] = static_cast<int16_t>((run << 4) + length);
            continue;
        }
        if (length + size > width) continue;
        int v = static_cast<int>((i >> (width - length - size)) & ((1u << size) - 1));
        if ((v >> (size - 1)) == 0) v -= (1 << size) - 1;  // T.81 F.2.2.1, EXTEND
        if (v < -128 || v > 127) continue;
        // The low byte stays non-negative, so shifting right by 8 restores v: -5 with run 1 and 7
        // bits gives -1280 + 16 + 7 = -1257, and -1257 >> 8 is -5.
        table.fastValues[i] = static_cast<int16_t>(v * 256 + (run << 4) + length + size);
    }
}

namespace {

bool agrees(const HuffTable::LongCode& c, WORD peek)
{
    return (peek >> (16 - c.length)) == (c.code >> (16 - c.length));
}

} // namespace

const HuffTable::LongCode* findLongCode(const HuffTable& table, WORD peek)
{
    const std::vector<HuffTable::LongCode>& codes = table.longCodes;
    if (codes.empty()) return nullptr;
    std::size_t lo = 0;
    std::size_t hi = codes.size() - 1;
    // Narrows to two neighbours, or one sole entry; the last code is never compared here, so both
    // ends are tested afterwards.
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (codes[mid].code > peek)
            hi = mid;
        else
            lo = mid;
    }
    if (agrees(codes[lo], peek)) return &codes[lo];
    if (agrees(codes[hi], peek)) return &codes[hi];
    return nullptr;
}
