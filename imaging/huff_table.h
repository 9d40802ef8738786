// A Huffman decoding table built from a segment's 16 code counts and its
// values: codes of up to `lookupBits` bits are found by one table lookup,
// longer ones by a binary search of the sorted long codes (T.81 C, F.2.2.3).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/jpeg_error.h"
#include "platform/windows_types.h"

// Lookup widths: DC codes of up to 9 bits and AC codes of up to 12 bits take
// one lookup.
inline constexpr int kDcLookupBits = 9;
inline constexpr int kAcLookupBits = 12;

// The most values one table may hold: one per 8-bit symbol.
inline constexpr int kMaxHuffValues = 256;

struct HuffTable {
    // One long code: left-aligned in 16 bits, its length and its value.
    struct LongCode {
        WORD code;
        BYTE length;
        BYTE value;
    };

    int lookupBits = 0;
    // Indexed by the next lookupBits bits of the data: (length << 8) | value
    // of the code those bits begin with, or 0 when the code is longer.
    // 16 bits wide so that all 256 values of a table fit.
    std::array<WORD, 1u << kAcLookupBits> lookup{};
    // Codes longer than lookupBits, ascending.
    std::vector<LongCode> longCodes;
    // Indexed like `lookup`: for a code whose magnitude bits follow within
    // the same lookupBits and give a value in -128..127, (value << 8) |
    // (run << 4) | (code length + magnitude bits); for an AC end of block, an
    // AC run of sixteen zeros and a DC difference of 0, (run << 4) | code
    // length (value 0); else 0. A DC symbol reads as run 0 and its size.
    std::array<int16_t, 1u << kAcLookupBits> fastValues{};
};

// Builds `table` for the given lookup width from counts[0..15] (codes of
// length 1..16) and their values. kJpegSyntax when the counts ask for more
// codes than their lengths allow, or for more than 256 values.
JpegError buildHuffTable(HuffTable& table, int lookupBits, const BYTE counts[16], const BYTE* values);

// Fills table.fastValues from its lookup.
void buildFastValues(HuffTable& table);

// The long code whose top bits agree with the 16 bits `peek`, or null.
const HuffTable::LongCode* findLongCode(const HuffTable& table, WORD peek);
