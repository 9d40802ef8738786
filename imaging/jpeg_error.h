// Error kinds of the JPEG decoder and the texts it writes to the debugger
// output where a failure is met.
#pragma once

enum JpegError : int {
    kJpegOk = 0,
    kJpegNoMarker = 2,        // no marker where one must stand
    kJpegSyntax = 3,          // a segment, selector, factor or marker that breaks the syntax
    kJpegMissingRestart = 4,  // the restart marker due after an interval was absent
    kJpegBadCode = 5,         // a bad Huffman code or run/size symbol, or a run beyond the block
    kJpegUnsupported = 7,     // a frame type, precision or table form this decoder does not take
};

inline constexpr const char* kJpegTextBadHuffCode = "-->JPEG_DECOMPRESSION: jparse aux code BAD_HUFF_CODE\n";
inline constexpr const char* kJpegTextAuxNotFound = "-->JPEG_DECOMPRESSION: aux code  not found\n";
inline constexpr const char* kJpegTextBlockSyntax = "-->JPEG_DECOMPRESSION: parse_block: syntax error\n";
inline constexpr const char* kJpegTextIllegalMarker =
    "-->JPEG_DECOMPRESSION: handleMarkerInStream: illegal marker\n";
inline constexpr const char* kJpegTextConvertSyntax =
    "-->JPEG_DECOMPRESSION: jpgDecode_convert: got a syntax error\n";
