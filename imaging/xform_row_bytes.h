// Bytes in one packed row, the size every transform here sizes its rows by.
#pragma once

#include "imaging/image_traits.h"
#include "imaging/imaging_limits.h"

// (lRowPixels x lPixelBits + 7) / 8, computed in 64 bits. False when either
// value is not positive or the row would exceed kMaxXformStoreBytes.
inline bool xformRowBytes(const ImageTraits& traits, DWORD* bytes)
{
    if (traits.lRowPixels <= 0 || traits.lPixelBits <= 0) return false;
    const ULONGLONG n = (ULONGLONG(traits.lRowPixels) * ULONGLONG(traits.lPixelBits) + 7) / 8;
    if (n > kMaxXformStoreBytes) return false;
    *bytes = static_cast<DWORD>(n);
    return true;
}
