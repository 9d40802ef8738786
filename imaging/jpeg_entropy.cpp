// Entropy decoding (T.81 F.2.2) with one lookup for short codes and a binary
// search for long ones, dequantisation folded into the scaled tables, and the
// strict restart rules of this decoder.
#include "imaging/jpeg_entropy.h"

#include <algorithm>
#include <cstring>

#include "imaging/jpeg_bit_reader.h"
#include "imaging/jpeg_header.h"
#include "imaging/jpeg_idct.h"
#include "imaging/jpeg_marker.h"
#include "imaging/jpeg_tables.h"
#include "platform/debug_sink.h"

namespace {

// Blocks that set no more zig-zag positions than this are cleared position
// by position.
constexpr int kClearOneByOne = 12;

// What decoding a block came to, besides an error kind.
constexpr int kMarkerReached = -1;

// Dequantises v with the scaled table entry q: a 32-bit product (wrapping as
// the 32-bit arithmetic it was written for), descaled by 11 bits.
inline LONG dequantise(LONG q, LONG v)
{
    return static_cast<LONG>(static_cast<DWORD>(q) * static_cast<DWORD>(v)) >> 11;
}

JpegError badCode(const char* first = nullptr)
{
    if (first) OutputDebugStringA(first);
    OutputDebugStringA(kJpegTextBadHuffCode);
    return kJpegBadCode;
}

JpegError blockSyntax()
{
    OutputDebugStringA(kJpegTextBlockSyntax);
    return kJpegBadCode;
}

// Decodes one symbol with table t into *symbol.
[[gnu::always_inline]] inline JpegError decodeSymbol(BitReader& bits, const HuffTable& t, int* symbol)
{
    const int width = t.lookupBits;
    if (bits.bitCount < width) refill(bits);
    const WORD entry = t.lookup[peekBits(bits, width)];
    if (entry) {
        const int length = entry >> 8;
        if (length > bits.bitCount) return badCode();  // a code cut short by a marker
        bits.bitCount -= length;
        *symbol = entry & 0xFF;
        return kJpegOk;
    }
    if (t.longCodes.empty()) return kJpegBadCode;
    if (needBits(bits, 16)) return badCode();
    const HuffTable::LongCode* c = findLongCode(t, static_cast<WORD>(peekBits(bits, 16)));
    if (!c) return badCode(kJpegTextAuxNotFound);
    if (c->length > bits.bitCount) return badCode();
    bits.bitCount -= c->length;
    *symbol = c->value;
    return kJpegOk;
}

// parseBlock with the reader in a local, into a cleared block. k is left at
// the zig-zag position after the last coefficient read (1 when only the DC
// value was), so that no register is spent on the extent per coefficient.
[[gnu::always_inline]] inline int parseBlockWith(JpegDecoder& d, BitReader& bits, int& k, int c)
{
    LONG* block = d.block;
    const LONG* q = d.quantTables[d.quantSel[c]];

    if (needBits(bits, 9)) return kMarkerReached;
    const HuffTable& dc = *d.dcTables[d.dcSel[c]];
    const int fastDc = dc.fastValues[peekBits(bits, kDcLookupBits)];
    int s = 0;
    LONG diff = 0;
    if (fastDc && (fastDc & 15) <= bits.bitCount) {
        // Code and difference in one lookup: what the steps below give.
        bits.bitCount -= fastDc & 15;
        diff = fastDc >> 8;
    } else {
        if (JpegError e = decodeSymbol(bits, dc, &s)) return e;
        if (s > 0) {
            if (needBits(bits, s) || bits.bitCount < s) return blockSyntax();
            diff = receiveBits(bits, s);
        }
    }
    d.dcPred[c] = std::clamp(d.dcPred[c] + diff, -kJpegMaxDcPredictor, kJpegMaxDcPredictor);
    block[0] = dequantise(q[0], d.dcPred[c]);

    const HuffTable& ac = *d.acTables[d.acSel[c]];
    for (;;) {
        if (needBits(bits, 12)) return kMarkerReached;
        const int fast = ac.fastValues[peekBits(bits, kAcLookupBits)];
        if (fast && (fast & 15) <= bits.bitCount) {
            // Code and magnitude in one lookup: what the steps below give.
            bits.bitCount -= fast & 15;
            const int run = (fast >> 4) & 15;
            const int value = fast >> 8;
            if (value == 0) {
                if (run == 0) return kJpegOk;  // end of block
                k += 16;
            } else {
                k += run;
                if (k > 63) return kJpegBadCode;
                block[kZigzagPos[k]] = dequantise(q[k], value);
                ++k;
            }
        } else {
            int symbol = 0;
            if (JpegError e = decodeSymbol(bits, ac, &symbol)) return e;
            const int r = symbol >> 4;
            s = symbol & 15;
            if (s == 0) {
                if (r == 0) return kJpegOk;  // end of block
                if (r != 15) return blockSyntax();
                k += 16;
            } else {
                k += r;
                if (k > 63) return kJpegBadCode;
                if (needBits(bits, s)) return kMarkerReached;
                if (bits.bitCount < s) return blockSyntax();
                block[kZigzagPos[k]] = dequantise(q[k], receiveBits(bits, s));
                ++k;
            }
        }
        if (k < 64) continue;
        if (k > 64) return blockSyntax();
        if (!d.deviceMode) return kJpegOk;
        // Devices code an end of block after the 64th coefficient too.
        int symbol = 0;
        if (needBits(bits, 12)) return blockSyntax();
        if (JpegError e = decodeSymbol(bits, ac, &symbol)) return e;
        return symbol == 0 ? kJpegOk : blockSyntax();
    }
}

// Decodes the next block of component c into d.block (dequantised, natural
// order). Returns kJpegOk, an error kind, or kMarkerReached when the data
// ends at a marker first. *acSeen tells whether any AC coefficient was coded.
int parseBlock(JpegDecoder& d, int c, bool* acSeen)
{
    // Only what the last block set needs clearing: position by position when
    // that is little, else all of it.
    if (d.blockExtent > kClearOneByOne)
        std::memset(d.block, 0, sizeof d.block);
    else
        for (int i = 0; i < d.blockExtent; ++i) d.block[kZigzagPos[i]] = 0;
    BitReader bits = d.bits;
    int k = 1;
    const int result = parseBlockWith(d, bits, k, c);
    d.bits = bits;
    // A run of zeros may have taken k past the last coefficient, or past the
    // block: the extent may only be too large, which costs a few clears.
    d.blockExtent = std::min(k, 64);
    *acSeen = d.blockExtent > 1;
    return result;
}

} // namespace

JpegError handleMarkerInStream(JpegDecoder& d)
{
    d.bits.bitCount = 0;  // fill bits
    d.bits.bitBuf = 0;
    BYTE code = 0;
    if (JpegError e = readMarker(d.bits.readPtr, d.bits.readEnd, code)) return e;
    if (code == kMarkerEoi) {
        d.endOfImage = true;
        return kJpegOk;
    }
    if (code == kMarkerDnl) return readDnl(d, d.bits.readPtr, d.bits.readEnd);
    const bool restart = code >= kMarkerRst0 && code <= kMarkerRst7;
    if (restart && d.restartInterval != 0 && d.mcusSinceRestart == d.restartInterval &&
        code - kMarkerRst0 == d.expectedRst) {
        d.mcusSinceRestart = 0;
        std::fill(std::begin(d.dcPred), std::end(d.dcPred), 0);
        d.expectedRst = (d.expectedRst + 1) & 7;
        return kJpegOk;
    }
    OutputDebugStringA(kJpegTextIllegalMarker);
    return kJpegSyntax;
}

JpegError decodeMcu(JpegDecoder& d)
{
    for (int c = 0; c < d.numComponents; ++c) {
        const DWORD stride = d.rowStride[c];
        BYTE* const base = d.rowBufs[c].data();
        for (int v = 0; v < d.vSamp[c]; ++v) {
            for (int h = 0; h < d.hSamp[c]; ++h) {
                bool acSeen = false;
                int r;
                while ((r = parseBlock(d, c, &acSeen)) == kMarkerReached) {
                    if (JpegError e = handleMarkerInStream(d)) return e;
                    if (d.endOfImage) {
                        d.mcuCutShort = c > 0 || v > 0 || h > 0;
                        return kJpegOk;
                    }
                }
                if (r != kJpegOk) return static_cast<JpegError>(r);
                BYTE* dst = base + DWORD(v * 8) * stride + DWORD(d.mcuIndex * d.hSamp[c] + h) * 8;
                if (acSeen) {
                    d.inverseTransform(d.block, dst, stride);
                } else {
                    storeFlatBlock(d.block[0], dst, stride);
                    d.block[0] = 0;
                }
                d.blockExtent = 0;  // the block is all zero again
            }
        }
    }
    if (d.restartInterval != 0 && d.mcusSinceRestart == d.restartInterval) return kJpegMissingRestart;
    ++d.mcusSinceRestart;
    return kJpegOk;
}
