// Every bound, size and check value of the image pipeline and its transforms,
// each with the reason for its value.
#pragma once

#include <cstddef>

#include "platform/windows_types.h"

// Transforms one pipeline can chain; the only caller chains at most four.
inline constexpr int kMaxXforms = 8;

// Slots of the transform table, indexed by a spec's xformIndex.
inline constexpr int kXformTableSlots = 20;

// Spare bytes behind every buffer the driver allocates: a transform that reads
// a few bytes ahead of its data (the JPEG bit reader reads up to four) stays
// inside the allocation. Never counted as data.
inline constexpr DWORD kBufferSpareBytes = 12;

// Smallest input and output buffers, so that a caller's small pieces are
// gathered rather than passed on one by one.
inline constexpr DWORD kMinStreamBufferBytes = 1000;

// Check value of a live pipeline; cleared by ipClose.
inline constexpr DWORD kPipelineCheck = 0xACEC0DE4;

// Result bits that ipConvert hands its caller.
inline constexpr WORD kPipelineResultMask = 0x230;

// Check value of a live JPEG decoder instance.
inline constexpr DWORD kJpegDecoderCheck = 0x1CE5CA7E;

// Input gathered before the JPEG header is read: room for the tables and
// application segments of any device page.
inline constexpr DWORD kJpegHeaderBytes = 17000;

// Segments longer than this are refused: no header segment the decoder reads
// needs more, and it bounds what a corrupt length can make it skip.
inline constexpr DWORD kJpegMaxSegmentBytes = 15000;

// The decoder goes on to a further MCU only while this much input remains, so
// that an MCU never runs past the data given. For MCUs of many blocks it is
// raised to their worst case (kJpegWorstBlockBytes per block).
inline constexpr DWORD kJpegMcuReserveBytes = 1824;

// The least input the JPEG decoder takes per call: two MCU reserves.
inline constexpr DWORD kJpegMinInputBytes = 2 * kJpegMcuReserveBytes;

// Most bytes one 8x8 block can occupy in the entropy-coded data: a 16-bit DC
// code with 15 magnitude bits, 63 AC codes of 16 bits with 15 magnitude bits
// each and a 16-bit end of block, about 2000 bits, doubled for 0xFF stuffing.
inline constexpr DWORD kJpegWorstBlockBytes = 512;

// Largest magnitude the JPEG DC predictor keeps: far beyond what any valid
// 8-bit stream reaches, so that a corrupt one's differences cannot overflow it.
inline constexpr LONG kJpegMaxDcPredictor = 1 << 24;

// Check values of live instances; cleared when an instance is destroyed. The
// colour, rotation and tone-table transforms share one value.
inline constexpr DWORD kSyccCheck = 0x4BA1DACE;
inline constexpr DWORD kRotateCheck = 0x4BA1DACE;
inline constexpr DWORD kTonemapCheck = 0x4BA1DACE;
inline constexpr DWORD kRealignCheck = 0x4BA1DECA;
inline constexpr DWORD kScaleCheck = 0x1CE5CA7E;

// Largest row, page store or ring a transform allocates: the pipeline counts
// stream positions in 32 bits, so nothing larger could be streamed through it.
inline constexpr ULONGLONG kMaxXformStoreBytes = 0xFFFFFFFFull;

// The rotation's row count when none is given: no limit.
inline constexpr DWORD kRotateUnlimitedRows = 0x7FFFFFFF;

// Longest path of the realignment log, as the host's file functions allow.
inline constexpr std::size_t kRealignLogMaxPath = 260;

// Largest column-offset table the realignment accepts: one entry per sensor
// column, and no sensor has a million columns.
inline constexpr LONGLONG kRealignMaxColumns = 1 << 20;

// Gammas of the tone tables lie strictly between 0 and this: beyond it the
// curve is a step that a threshold table serves better.
inline constexpr double kTonemapMaxGamma = 10.0;

// Output rows one input row may yield in the scaling: the extra-row store holds
// six rows besides the one handed out at once.
inline constexpr DWORD kScaleMaxRowsOut = 7;
