// Reading the header of a JPEG page: SOI, then segments up to and including
// SOS, or up to the private short header, which stands for the frame, the
// tables and the scan at once.
#pragma once

#include "imaging/jpeg_decoder.h"

// Reads the header at the start of the `avail` bytes at input into d (its
// deviceMode already set) and sets *used to the bytes it took. Never reads
// past the bytes given. kJpegOk, or the kind of the first error met.
JpegError readJpegHeader(JpegDecoder& d, const BYTE* input, DWORD avail, DWORD* used);

// Reads a DNL segment's body (length and line count, T.81 B.2.5) at p into the
// decoder's row count. kJpegSyntax for a wrong length or a zero count, or
// when the segment runs past end.
JpegError readDnl(JpegDecoder& d, const BYTE*& p, const BYTE* end);
