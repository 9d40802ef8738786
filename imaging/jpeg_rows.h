// Assembly of output rows from the row buffers of one MCU row: interleaved
// rows with replicated chroma (row mode), or groups of rows in block layout.
#pragma once

#include "imaging/jpeg_decoder.h"

// Bytes of one row in row mode.
DWORD jpegRowBytes(const JpegDecoder& d);

// Bytes of one group of maxVSamp rows in block mode.
DWORD jpegGroupBytes(const JpegDecoder& d);

// Writes row r (0 .. mcuHeight-1) of the current MCU row at out
// (jpegRowBytes bytes): component c of pixel j at j * numComponents + c, taken
// from sample j * hSamp / maxHSamp of row r * vSamp / maxVSamp.
void assembleRow(const JpegDecoder& d, int r, BYTE* out);

// Writes group g (rows g * maxVSamp ..) of the current MCU row at out
// (jpegGroupBytes bytes): for each column unit, each component's
// vSamp x hSamp samples, row by row.
void assembleGroup(const JpegDecoder& d, int g, BYTE* out);
