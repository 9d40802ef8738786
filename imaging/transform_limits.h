// Check values and bounds of the colour, rotation, realignment, scaling and
// tone-table transforms, each with the reason for its value.
#pragma once

#include <cstddef>

#include "platform/windows_types.h"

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
