// Decoding of the entropy-coded data: Huffman symbols, blocks, MCUs, and the
// markers met inside the data (restart, DNL, EOI).
#pragma once

#include "imaging/jpeg_decoder.h"

// Decodes one MCU at the reader into the row buffers at column mcuIndex,
// reconstructing each block. Handles markers met on the way; after EOI the
// MCU ends undecoded (endOfImage tells; mcuCutShort when some of its blocks
// were stored). kJpegOk or the error kind.
JpegError decodeMcu(JpegDecoder& d);

// Handles the marker in front of which the reader stands, dropping the fill
// bits held. kJpegOk, kJpegNoMarker, or kJpegSyntax for a marker that may not
// stand here (with its debugger text).
JpegError handleMarkerInStream(JpegDecoder& d);
