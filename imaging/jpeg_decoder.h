// The JPEG decoder instance: what the header fills (frame, scan, tables) and
// the decoding state of the entropy-coded data. One object for both; the
// header reader, the entropy decoder and the row assembly each work on it.
#pragma once

#include <array>
#include <memory>

#include "imaging/heap_buffer.h"
#include "imaging/huff_table.h"
#include "imaging/image_traits.h"
#include "imaging/imaging_limits.h"
#include "imaging/jpeg_bit_reader.h"
#include "imaging/jpeg_idct.h"
#include "imaging/jpeg_interleave.h"

inline constexpr int kJpegMaxComponents = 4;
inline constexpr int kJpegMaxTables = 4;

struct JpegDecoder {
    static constexpr DWORD kCheck = kJpegDecoderCheck;
    DWORD check;

    // Filled by the header.
    ImageTraits traits;
    BYTE numComponents;
    int hSamp[kJpegMaxComponents];
    int vSamp[kJpegMaxComponents];
    int maxHSamp, maxVSamp;
    int quantSel[kJpegMaxComponents];
    int dcSel[kJpegMaxComponents];
    int acSel[kJpegMaxComponents];
    WORD restartInterval;
    bool frameSeen;
    bool quantDefined[kJpegMaxTables];
    // Zig-zag order, scaled for the inverse transform.
    LONG quantTables[kJpegMaxTables][64];
    std::unique_ptr<HuffTable> dcTables[kJpegMaxTables];
    std::unique_ptr<HuffTable> acTables[kJpegMaxTables];
    bool shortHeader;

    // From the spec.
    bool mcuOutput;   // emit groups of maxVSamp rows in block layout
    bool deviceMode;  // one more end-of-block code follows a block's 64th coefficient

    // Geometry, set once the header is read.
    int mcuWidth, mcuHeight, mcusPerRow;
    DWORD mcuReserve;  // input left below which no further MCU is started
    DWORD rowStride[kJpegMaxComponents];
    HeapBuffer rowBufs[kJpegMaxComponents];  // vSamp * 8 rows of rowStride bytes each
    // The kernels for this processor, chosen with the geometry so that no
    // block or row asks again.
    InverseTransformFn inverseTransform;
    InterleaveFn interleave3;

    // Decoding state.
    DWORD inPos, outPos;
    DWORD rowsEmitted;
    int mcuIndex;
    bool rowsPending;
    bool endOfImage;
    bool mcuCutShort;  // EOI came inside an MCU after some of its blocks
    int expectedRst;
    WORD mcusSinceRestart;
    LONG dcPred[kJpegMaxComponents];

    BitReader bits;  // up to 64 bits read ahead

    // Coefficients of the block being decoded, natural order; zero beyond the
    // first blockExtent zig-zag positions (0: all of it, as a transformed block leaves it).
    alignas(16) LONG block[64];
    int blockExtent;
};
