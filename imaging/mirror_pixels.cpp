#include "imaging/mirror_pixels.h"

#include "imaging/cpu_features.h"

namespace {

// The pixel size is a constant, so that a pixel moves as a few loads and
// stores rather than a copy call.
template <DWORD kBytes>
void mirrorPixels(const BYTE* src, BYTE* dst, DWORD width)
{
    if (width == 0) return;
    BYTE* to = dst + (width - 1) * kBytes;
    for (DWORD i = 0; i < width; ++i, src += kBytes, to -= kBytes)
        for (DWORD k = 0; k < kBytes; ++k) to[k] = src[k];
}

} // namespace

MirrorFn mirrorKernelScalar(DWORD pixelBytes)
{
    switch (pixelBytes) {
    case 1: return mirrorPixels<1>;
    case 2: return mirrorPixels<2>;
    case 3: return mirrorPixels<3>;
    case 6: return mirrorPixels<6>;
    default: return nullptr;
    }
}

MirrorFn mirrorKernel(DWORD pixelBytes)
{
    if (pixelBytes == 1) return QV_CHOOSE_KERNEL(mirrorKernelScalar(1), mirrorGreyAvx2);
    if (pixelBytes == 3) return QV_CHOOSE_KERNEL(mirrorKernelScalar(3), mirrorColourAvx2);
    return mirrorKernelScalar(pixelBytes);
}

MirrorFn mirrorStoreKernel(DWORD pixelBytes)
{
    if (pixelBytes == 1) return QV_CHOOSE_KERNEL(mirrorKernelScalar(1), mirrorGreyStreamAvx2);
    if (pixelBytes == 3) return QV_CHOOSE_KERNEL(mirrorKernelScalar(3), mirrorColourStreamAvx2);
    return mirrorKernelScalar(pixelBytes);
}
