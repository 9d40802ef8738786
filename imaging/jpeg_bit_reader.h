// The bit reader of the entropy-coded data (T.81 F.2.2.5): up to 32 bits read
// ahead in the decoder's bitBuf, byte stuffing undone, stopping in front of a
// marker. It never reads at or past readEnd: past the bytes given it feeds
// zero bytes and counts them, so that the caller can tell an overrun.
#pragma once

#include "imaging/jpeg_decoder.h"

// Starts reading the `avail` bytes at input.
inline void beginReading(JpegDecoder& d, const BYTE* input, DWORD avail)
{
    d.readPtr = input;
    d.readEnd = input + avail;
    d.zeroBytesFed = 0;
}

// Takes bytes into bitBuf until more than 24 bits are held or a marker stands
// at readPtr. Returns false when it stopped at a marker.
inline bool refill(JpegDecoder& d)
{
    while (d.bitCount <= 24) {
        const BYTE* p = d.readPtr;
        DWORD b = 0;
        if (p + 1 < d.readEnd) {
            b = p[0];
            if (b == 0xFF) {
                if (p[1] != 0) return false;  // a marker
                d.readPtr = p + 2;            // stuffed 0xFF
            } else {
                d.readPtr = p + 1;
            }
        } else if (p < d.readEnd && *p != 0xFF) {
            b = *p;
            d.readPtr = p + 1;
        } else {
            // The bytes given have run out (a last 0xFF may begin a marker
            // whose code has not arrived): feed a zero byte instead.
            ++d.zeroBytesFed;
        }
        d.bitBuf = (d.bitBuf << 8) | b;
        d.bitCount += 8;
    }
    return true;
}

// True when the reader stands at a marker and the bits it holds are used up:
// none, or 1 to 7 bits that are all 1 (the fill bits in front of a marker).
inline bool exhaustedAtMarker(const JpegDecoder& d)
{
    if (d.bitCount >= 8) return false;
    const DWORD mask = (1u << d.bitCount) - 1;
    return (d.bitBuf & mask) == mask;
}

// Refills when fewer than n bits are held; true when the reader then stands
// exhausted at a marker.
inline bool needBits(JpegDecoder& d, int n)
{
    if (d.bitCount >= n) return false;
    return !refill(d) && exhaustedAtMarker(d);
}

// The next n (1..16) bits without dropping them; bits missing in front of a
// marker read as 0.
inline DWORD peekBits(const JpegDecoder& d, int n)
{
    const DWORD mask = (1u << n) - 1;
    if (d.bitCount >= n) return (d.bitBuf >> (d.bitCount - n)) & mask;
    return (d.bitBuf << (n - d.bitCount)) & mask;
}

// Takes s (1..15) magnitude bits as a signed value (T.81 F.2.2.1, EXTEND).
// The caller made sure that s bits are held.
inline LONG receiveBits(JpegDecoder& d, int s)
{
    const LONG v = static_cast<LONG>(peekBits(d, s));
    d.bitCount -= s;
    return (v >> (s - 1)) ? v : v - (1 << s) + 1;
}
