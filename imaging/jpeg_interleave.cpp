#include "imaging/jpeg_interleave.h"

#include <cstdint>
#include <cstring>

#include "imaging/cpu_features.h"

namespace {

// Four pixels (twelve bytes) are put together in registers and stored as
// two words; byte stores one by one cost more than the decoding around them.
template <int kShift>
void interleave3(const BYTE* const planes[3], DWORD width, BYTE* out)
{
    const BYTE* y = planes[0];
    const BYTE* cb = planes[1];
    const BYTE* cr = planes[2];
    DWORD j = 0;
    for (; j + 4 <= width; j += 4, out += 12) {
        uint64_t px[4];
        for (int i = 0; i < 4; ++i)
            px[i] = uint64_t{y[j + i]} | uint64_t{cb[(j + i) >> kShift]} << 8 | uint64_t{cr[(j + i) >> kShift]} << 16;
        const uint64_t low = px[0] | px[1] << 24 | px[2] << 48;
        const uint32_t high = static_cast<uint32_t>(px[2] >> 16 | px[3] << 8);
        std::memcpy(out, &low, 8);
        std::memcpy(out + 8, &high, 4);
    }
    for (; j < width; ++j, out += 3) {
        out[0] = y[j];
        out[1] = cb[j >> kShift];
        out[2] = cr[j >> kShift];
    }
}

} // namespace

void interleave3Scalar(const BYTE* const planes[3], int chromaShift, DWORD width, BYTE* out)
{
    switch (chromaShift) {
    case 0: interleave3<0>(planes, width, out); break;
    case 1: interleave3<1>(planes, width, out); break;
    default: interleave3<2>(planes, width, out); break;
    }
}

InterleaveFn interleave3Kernel()
{
    return QV_CHOOSE_KERNEL(interleave3Scalar, interleave3Avx2);
}
