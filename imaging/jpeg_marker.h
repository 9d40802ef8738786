// JPEG marker codes (T.81 B.1.1.3, Table B.1) and the reading of one marker.
#pragma once

#include "imaging/jpeg_error.h"
#include "platform/windows_types.h"

inline constexpr BYTE kMarkerSof0 = 0xC0;
inline constexpr BYTE kMarkerSof1 = 0xC1;
inline constexpr BYTE kMarkerDht = 0xC4;
inline constexpr BYTE kMarkerRst0 = 0xD0;
inline constexpr BYTE kMarkerRst7 = 0xD7;
inline constexpr BYTE kMarkerSoi = 0xD8;
inline constexpr BYTE kMarkerEoi = 0xD9;
inline constexpr BYTE kMarkerSos = 0xDA;
inline constexpr BYTE kMarkerDqt = 0xDB;
inline constexpr BYTE kMarkerDnl = 0xDC;
inline constexpr BYTE kMarkerDri = 0xDD;
inline constexpr BYTE kMarkerApp0 = 0xE0;
inline constexpr BYTE kMarkerApp1 = 0xE1;

// Reads a marker at p (0xFF, any number of 0xFF fill bytes, a code byte that
// is not 0) without reading at or past end; on success p stands behind it.
// kJpegNoMarker when no marker stands there.
inline JpegError readMarker(const BYTE*& p, const BYTE* end, BYTE& code)
{
    const BYTE* q = p;
    if (q >= end || *q != 0xFF) return kJpegNoMarker;
    while (q < end && *q == 0xFF) ++q;
    if (q >= end || *q == 0) return kJpegNoMarker;
    code = *q;
    p = q + 1;
    return kJpegOk;
}

// A two-byte big-endian value at p.
inline WORD bigEndian16(const BYTE* p)
{
    return static_cast<WORD>((p[0] << 8) | p[1]);
}
