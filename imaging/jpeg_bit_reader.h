// The bit reader of the entropy-coded data (T.81 F.2.2.5): up to 64 bits read
// ahead in the decoder's bitBuf, byte stuffing undone, stopping in front of a
// marker. It never reads at or past readEnd: past the bytes given it feeds
// zero bytes and counts them, so that the caller can tell an overrun.
#pragma once

#include "platform/windows_types.h"

// The reader's state; decoders copy it into a local while they decode a block,
// so that it lives in registers.
struct BitReader {
    ULONGLONG bitBuf;     // the low bitCount bits are held, next bit highest
    int bitCount;
    const BYTE* readPtr;  // next byte of the input
    const BYTE* readEnd;  // first byte past the data of the current call
    DWORD zeroBytesFed;   // zero bytes fed into bitBuf past readEnd
};

// Starts reading the `avail` bytes at input.
inline void beginReading(BitReader& d, const BYTE* input, DWORD avail)
{
    d.readPtr = input;
    d.readEnd = input + avail;
    d.zeroBytesFed = 0;
}

// Bits the reader holds at most after a refill, less one byte.
inline constexpr int kRefillBelow = 56;

// Takes bytes into bitBuf until more than 56 bits are held or a marker stands
// at readPtr. Returns false when it stopped at a marker.
inline bool refill(BitReader& d)
{
    // Eight bytes at once when none of them is 0xFF (no stuffing, no marker).
    if (d.readEnd - d.readPtr >= 8) {
        ULONGLONG w = 0;
        for (int i = 0; i < 8; ++i) w = (w << 8) | d.readPtr[i];
        const ULONGLONG inverted = ~w;
        const bool anyFF = ((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) != 0;
        if (!anyFF) {
            const int bytes = (64 - d.bitCount) >> 3;
            const int bits = 8 * bytes;
            d.bitBuf = bits == 64 ? w : (d.bitBuf << bits) | (w >> (64 - bits));
            d.bitCount += bits;
            d.readPtr += bytes;
            return true;
        }
    }
    while (d.bitCount <= kRefillBelow) {
        const BYTE* p = d.readPtr;
        ULONGLONG b = 0;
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
inline bool exhaustedAtMarker(const BitReader& d)
{
    if (d.bitCount >= 8) return false;
    const ULONGLONG mask = (1u << d.bitCount) - 1;
    return (d.bitBuf & mask) == mask;
}

// Refills when fewer than n bits are held; true when the reader then stands
// exhausted at a marker.
inline bool needBits(BitReader& d, int n)
{
    if (d.bitCount >= n) return false;
    return !refill(d) && exhaustedAtMarker(d);
}

// The next n (1..16) bits without dropping them; bits missing in front of a
// marker read as 0.
inline DWORD peekBits(const BitReader& d, int n)
{
    const DWORD mask = (1u << n) - 1;
    if (d.bitCount >= n) return static_cast<DWORD>(d.bitBuf >> (d.bitCount - n)) & mask;
    return static_cast<DWORD>(d.bitBuf << (n - d.bitCount)) & mask;
}

// Takes s (1..15) magnitude bits as a signed value (T.81 F.2.2.1, EXTEND).
// The caller made sure that s bits are held.
inline LONG receiveBits(BitReader& d, int s)
{
    const LONG v = static_cast<LONG>(peekBits(d, s));
    d.bitCount -= s;
    return (v >> (s - 1)) ? v : v - (1 << s) + 1;
}
