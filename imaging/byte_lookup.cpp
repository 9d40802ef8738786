#include "imaging/byte_lookup.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "imaging/cpu_features.h"

namespace {

// Eight bytes, byte j through table (kFirst + j) mod 3: looked up one by one
// and stored as one word, since a store per byte costs more than the lookups.
template <int kFirst>
inline void lookup8(const BYTE* const t[kLookupTableCycle], const BYTE* in, BYTE* out)
{
    constexpr bool kLittle = std::endian::native == std::endian::little;
    uint64_t w = 0;
    for (int j = 0; j < 8; ++j)
        w |= uint64_t{t[(kFirst + j) % kLookupTableCycle][in[j]]} << (kLittle ? 8 * j : 56 - 8 * j);
    std::memcpy(out, &w, sizeof w);
}

} // namespace

void lookupBytesScalar(const BYTE* const tables[kLookupTableCycle], const BYTE* in, BYTE* out, DWORD n)
{
    // Three words at a time, after which the tables are back in step.
    DWORD i = 0;
    for (; i + 24 <= n; i += 24) {
        lookup8<0>(tables, in + i, out + i);
        lookup8<2>(tables, in + i + 8, out + i + 8);
        lookup8<1>(tables, in + i + 16, out + i + 16);
    }
    for (DWORD k = 0; i < n; ++i, k = k + 1 == kLookupTableCycle ? 0 : k + 1) out[i] = tables[k][in[i]];
}

LookupFn lookupBytesKernel()
{
    return QV_CHOOSE_KERNEL(lookupBytesScalar, lookupBytesAvx2);
}
