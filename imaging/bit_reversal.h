// Every byte with its eight bits in reverse order, for mirroring bilevel rows
// and the bit-reversal tone table.
#pragma once

#include <array>
#include <cstddef>

#include "platform/windows_types.h"

inline constexpr std::array<BYTE, 256> kBitReversal = [] {
    std::array<BYTE, 256> t{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b)) r |= 0x80 >> b;
        t[static_cast<std::size_t>(i)] = static_cast<BYTE>(r);
    }
    return t;
}();
