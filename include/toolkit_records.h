// Toolkit records: the fixed-layout records that the toolkit interfaces exchange
// with the host, and the value tables their fields use. Hosts allocate these
// records and pass their addresses, so every size, offset and alignment gap is
// part of the interface: each gap is a named member (gapNN at offset NN) so that
// natural alignment alone gives the published layout and no byte is implicit
// padding. The asserts after each record pin every offset.
#pragma once

#include "com_base.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

static_assert(std::endian::native == std::endian::little,
              "toolkit records are little-endian byte images");

// Length of the zero-padded model text; a 16-character model has no terminating zero.
inline constexpr std::size_t MODEL_NUMBER_LENGTH = 16;
// Entries of a bit-depth list, ended by the first zero byte or by the end of the list.
inline constexpr std::size_t BITS_PER_CHANNEL_ENTRIES = 8;
// Capacities of the two resolution lists of RES_CAPABILITIES; no entry is written beyond them.
inline constexpr std::size_t MAX_DISCRETE_RESOLUTIONS = 30;
inline constexpr std::size_t MAX_CONTINUOUS_RESOLUTIONS = 31;

// ---------------------------------------------------------------------------
// Value tables

// Scan modes: dwScanModesSupported holds a set of these bits, dwScanMode one of them.
inline constexpr DWORD T_COLOR = 0x01;
inline constexpr DWORD T_GREYSCALE = 0x02;
inline constexpr DWORD T_BW = 0x04;
inline constexpr DWORD T_COLOR_S3L = 0x08;
inline constexpr DWORD T_COLOR_S3L_RAW = 0x10;

// Scan options (dwScanOptionsSupported, dwScanOptions); bit 0x0040 is not assigned.
inline constexpr DWORD PREVIEW = 0x0001;
inline constexpr DWORD PIXEL_COORDINATES = 0x0002;  // the window is given in pixels
inline constexpr DWORD QUALITY = 0x0004;
inline constexpr DWORD BW_DITHER = 0x0008;
inline constexpr DWORD IR = 0x0010;
inline constexpr DWORD DEWARP = 0x0020;
inline constexpr DWORD T_HW_ROTATE_90 = 0x0080;     // clockwise
inline constexpr DWORD T_HW_ROTATE_270 = 0x0100;    // clockwise
inline constexpr DWORD T_BW_THRESHOLD = 0x0200;     // dwBWThreshold applies
inline constexpr DWORD T_HW_ROTATE_AUTO = 0x0400;   // the device turns the page upright
inline constexpr DWORD T_TONEMAP_PARAMETERS = 0x0800;  // tonemap applies
inline constexpr DWORD T_NOISE_REMOVAL = 0x1000;
inline constexpr DWORD T_SHARPSMOOTH = 0x2000;
inline constexpr DWORD T_CONTENT_TYPE = 0x4000;     // byContentType applies

// Grey channels: wGreyChannelsSupported holds a set of these bits, wGreyChannel one.
inline constexpr WORD GREY_CHANNEL_RED = 0x01;
inline constexpr WORD GREY_CHANNEL_GREEN = 0x02;
inline constexpr WORD GREY_CHANNEL_BLUE = 0x04;
inline constexpr WORD GREY_CHANNEL_NTSC = 0x08;
// wMaxGreyCCDResolution is meaningful only when this bit is supported.
inline constexpr WORD GREY_CHANNEL_GREY_CCD = 0x10;
inline constexpr WORD GREY_CHANNEL_GREY_CCD_EMULATION = 0x20;

// Scan methods (wScanMethod); also the index of a connection's RES_CAPABILITIES records.
inline constexpr WORD SCAN_METHOD_FLATBED = 0;
inline constexpr WORD SCAN_METHOD_ADF = 1;
inline constexpr WORD SCAN_METHOD_QPX_POSITIVE = 2;
inline constexpr WORD SCAN_METHOD_QPX_NEGATIVE = 3;

// Feed edges (wFeedEdge); the top edge is the default.
inline constexpr WORD FEED_EDGE_TOP = 0;
inline constexpr WORD FEED_EDGE_LEFT = 1;
inline constexpr WORD FEED_EDGE_BOTTOM = 2;
inline constexpr WORD FEED_EDGE_RIGHT = 3;

// Content types (byContentType).
inline constexpr BYTE T_CONTENT_ANY = 0;
inline constexpr BYTE T_CONTENT_PHOTO = 1;
inline constexpr BYTE T_CONTENT_DOCUMENT = 2;

// Pixel order codes (wRawPixelOrder).
inline constexpr WORD PIXEL_ORDER_RGB = 1;
inline constexpr WORD PIXEL_ORDER_BGR = 2;
inline constexpr WORD PIXEL_ORDER_RGBABC = 3;
inline constexpr WORD PIXEL_ORDER_BGRABC = 4;
inline constexpr WORD PIXEL_ORDER_RGB_CYBORG = 5;
inline constexpr WORD PIXEL_ORDER_BGR_CYBORG = 6;

// wPixelPacking: this value is packed, any other planar.
inline constexpr WORD PIXEL_PACKING_PACKED = 1;

// wPaperPath: 0 flatbed; any non-zero value is scroll-fed.
inline constexpr WORD T_PATH_FLATBED = 0;
inline constexpr WORD T_PATH_SCROLL = 1;

// wADFType of the feeder records.
inline constexpr WORD ADF_TYPE_FLATBED = 0;  // platen/flatbed feeder
inline constexpr WORD ADF_TYPE_SCROLL = 1;

// Feeder options (dwADFOptionsSupported).
inline constexpr DWORD DUPLEX = 0x001;
inline constexpr DWORD SINGLEPAGE_FLOW = 0x002;
inline constexpr DWORD MULTIPAGE_FLOW = 0x004;
inline constexpr DWORD FAST_DUPLEX_MODE = 0x008;
inline constexpr DWORD FLIP_DUPLEX_PAGE_DATA = 0x010;
inline constexpr DWORD FLIP_DUPLEX_PAGE_DATA_SHORTSIDE = 0x020;
inline constexpr DWORD T_ADF_DPD_LENGTH = 0x040;       // double-pick detection by length
inline constexpr DWORD T_ADF_DPD_THICKNESS = 0x080;    // double-pick detection by thickness
inline constexpr DWORD T_ADF_LONGPAGE_MODE = 0x100;    // dwLongPageMaximumHeight applies
inline constexpr DWORD T_ADF_BLACK_BACKGROUND = 0x200;
inline constexpr DWORD T_ADF_DUPLEX_TABLET_LAYOUT = 0x400;  // duplex pages bound top to bottom
inline constexpr DWORD T_ADF_OVERSCAN = 0x800;         // dwOverscanYDelta applies

// Duplex-switch bits (wHWDuplexToggleType), meaningful when byHasHWDuplexToggle is set.
inline constexpr WORD T_STATE_CHANGEABLE = 0x1;
inline constexpr WORD T_SW_CONTROL = 0x2;

// Compression bits (dwTypesOfCompression, the exclusion sets) and the one value of
// dwDefaultCompressionType.
inline constexpr DWORD COMPRESSION_NONE = 0x1;
inline constexpr DWORD COMPRESSION_JPEG = 0x4;

// Compression options (dwCompressionOptions) that SetCompressionOption accepts.
inline constexpr DWORD COMPRESSION_OPTION_JPEG_LEVEL = 0x1;
inline constexpr DWORD COMPRESSION_OPTION_NO_EFFECT = 0x2;  // accepted, changes nothing

// Template types (wTemplateType).
inline constexpr WORD TEMPLATE_NONE = 0;          // the full bed of the adapter
inline constexpr WORD TEMPLATE_MOUNTED = 1;       // slide array
inline constexpr WORD TEMPLATE_STRIP = 2;         // negative strips
inline constexpr WORD TEMPLATE_LARGE_FORMAT = 3;  // large-format slides or negatives
inline constexpr WORD TEMPLATE_LID_MOUNTED = 4;   // lid-mounted slide array
inline constexpr WORD TEMPLATE_LID_STRIP = 5;     // lid-mounted negative array

// Media types (byDefaultMediaType); other values are not specified.
inline constexpr BYTE MEDIA_TYPE_POSITIVE = 2;  // slides
inline constexpr BYTE MEDIA_TYPE_NEGATIVE = 3;

// dwUseLegacyValues of RES_CAPABILITIES: the lists are empty and the limits of the
// other capability records hold.
inline constexpr DWORD USE_LEGACY_VALUES = 1;

// User-ready-to-scan state of IReserve, a 32-bit enumeration.
enum URS_STATE : int32_t {
    T_URS_DEFAULT = 1,
    T_URS_WAIT = 2,
    T_URS_START = 3,
};
static_assert(sizeof(URS_STATE) == 4);

// ---------------------------------------------------------------------------
// Records. In every record the driver fills, gaps and reserved fields are zero:
// it value-initialises the record before filling it.

// The flatbed's capabilities (GetScannerCapabilities). wMaximumXResolution 0 means
// the capabilities have not been read yet.
struct SCANNER_CAPABILITIES {
    BYTE byModelNumber[MODEL_NUMBER_LENGTH];
    WORD wLampWarmupTime;
    WORD wOpticalResolution;
    WORD wMaximumXResolution;
    WORD wMaximumYResolution;
    WORD wMinimumResolution;
    BYTE gap26[2];
    DWORD dwMaximumWidth;   // 1/300 inch
    DWORD dwMinimumWidth;
    DWORD dwMaximumHeight;
    DWORD dwMinimumHeight;
    WORD wRawPixelOrder;    // PIXEL_ORDER_*
    WORD wPixelPacking;     // PIXEL_PACKING_PACKED or planar
    DWORD dwScanModesSupported;
    DWORD dwScanOptionsSupported;
    WORD wGreyChannelsSupported;
    WORD wPaperPath;        // T_PATH_*
    WORD wGammaTableSize;   // obsolete
    BYTE byColorBitsPerChannel[BITS_PER_CHANNEL_ENTRIES];
    BYTE byGreyBitsPerChannel[BITS_PER_CHANNEL_ENTRIES];
    BYTE gap78[2];
    DWORD dwGammaEntriesPerChannel;
    DWORD dwGammaMaxEntryValue;
    WORD dwGammaBytesPerEntry;  // 16-bit despite its prefix
    WORD wMaxGreyCCDResolution;
    DWORD dwMaxRotationBytes;   // 0: no hardware rotation
    BYTE byCanSharpen;
    BYTE byCanSmooth;
    int8_t cSharpSmoothDefault;  // negative smooths
    BYTE byNoiseRemovalDefault;
    WORD wReserved[12];
};
static_assert(sizeof(SCANNER_CAPABILITIES) == 124);
static_assert(offsetof(SCANNER_CAPABILITIES, byModelNumber) == 0);
static_assert(offsetof(SCANNER_CAPABILITIES, wLampWarmupTime) == 16);
static_assert(offsetof(SCANNER_CAPABILITIES, wOpticalResolution) == 18);
static_assert(offsetof(SCANNER_CAPABILITIES, wMaximumXResolution) == 20);
static_assert(offsetof(SCANNER_CAPABILITIES, wMaximumYResolution) == 22);
static_assert(offsetof(SCANNER_CAPABILITIES, wMinimumResolution) == 24);
static_assert(offsetof(SCANNER_CAPABILITIES, gap26) == 26);
static_assert(offsetof(SCANNER_CAPABILITIES, dwMaximumWidth) == 28);
static_assert(offsetof(SCANNER_CAPABILITIES, dwMinimumWidth) == 32);
static_assert(offsetof(SCANNER_CAPABILITIES, dwMaximumHeight) == 36);
static_assert(offsetof(SCANNER_CAPABILITIES, dwMinimumHeight) == 40);
static_assert(offsetof(SCANNER_CAPABILITIES, wRawPixelOrder) == 44);
static_assert(offsetof(SCANNER_CAPABILITIES, wPixelPacking) == 46);
static_assert(offsetof(SCANNER_CAPABILITIES, dwScanModesSupported) == 48);
static_assert(offsetof(SCANNER_CAPABILITIES, dwScanOptionsSupported) == 52);
static_assert(offsetof(SCANNER_CAPABILITIES, wGreyChannelsSupported) == 56);
static_assert(offsetof(SCANNER_CAPABILITIES, wPaperPath) == 58);
static_assert(offsetof(SCANNER_CAPABILITIES, wGammaTableSize) == 60);
static_assert(offsetof(SCANNER_CAPABILITIES, byColorBitsPerChannel) == 62);
static_assert(offsetof(SCANNER_CAPABILITIES, byGreyBitsPerChannel) == 70);
static_assert(offsetof(SCANNER_CAPABILITIES, gap78) == 78);
static_assert(offsetof(SCANNER_CAPABILITIES, dwGammaEntriesPerChannel) == 80);
static_assert(offsetof(SCANNER_CAPABILITIES, dwGammaMaxEntryValue) == 84);
static_assert(offsetof(SCANNER_CAPABILITIES, dwGammaBytesPerEntry) == 88);
static_assert(offsetof(SCANNER_CAPABILITIES, wMaxGreyCCDResolution) == 90);
static_assert(offsetof(SCANNER_CAPABILITIES, dwMaxRotationBytes) == 92);
static_assert(offsetof(SCANNER_CAPABILITIES, byCanSharpen) == 96);
static_assert(offsetof(SCANNER_CAPABILITIES, byCanSmooth) == 97);
static_assert(offsetof(SCANNER_CAPABILITIES, cSharpSmoothDefault) == 98);
static_assert(offsetof(SCANNER_CAPABILITIES, byNoiseRemovalDefault) == 99);
static_assert(offsetof(SCANNER_CAPABILITIES, wReserved) == 100);

// Tone map of a scan, embedded in SCANNER_PARAMETERS; meaningful with T_TONEMAP_PARAMETERS.
struct TONEMAP_PARAMETERS {
    WORD wGamma;  // thousandths: 1000 is 1.0
    BYTE byBrightness;
    BYTE byContrast;
    WORD wHighlight;
    WORD wShadow;
};
static_assert(sizeof(TONEMAP_PARAMETERS) == 8 && alignof(TONEMAP_PARAMETERS) == 2);
static_assert(offsetof(TONEMAP_PARAMETERS, wGamma) == 0);
static_assert(offsetof(TONEMAP_PARAMETERS, byBrightness) == 2);
static_assert(offsetof(TONEMAP_PARAMETERS, byContrast) == 3);
static_assert(offsetof(TONEMAP_PARAMETERS, wHighlight) == 4);
static_assert(offsetof(TONEMAP_PARAMETERS, wShadow) == 6);

// The scan that the host asks for (GetBufferInfo, SetScannerParameters). Fields
// tied to a scan option are meaningful only when dwScanOptions has that bit.
struct SCANNER_PARAMETERS {
    DWORD dwLeft;    // 1/300 inch
    DWORD dwTop;
    DWORD dwWidth;
    DWORD dwLength;
    DWORD dwScanMode;     // one scan-mode value
    DWORD dwScanOptions;  // scan-option bits
    BYTE byBitsPerChannel;
    BYTE gap25[1];
    WORD wXResolution;
    WORD wYResolution;
    WORD wGreyChannel;    // one GREY_CHANNEL_* value
    WORD wScanMethod;     // SCAN_METHOD_*
    BYTE gap34[2];
    DWORD dwBWThreshold;  // T_BW_THRESHOLD
    WORD wFeedEdge;       // FEED_EDGE_*
    TONEMAP_PARAMETERS tonemap;  // T_TONEMAP_PARAMETERS
    int8_t cSharpSmoothLevel;    // T_SHARPSMOOTH
    BYTE byNoiseRemovalLevel;    // T_NOISE_REMOVAL
    BYTE byContentType;          // T_CONTENT_TYPE
    BYTE byReserved;
    WORD wReserved;
    DWORD dwReserved[7];
};
static_assert(sizeof(SCANNER_PARAMETERS) == 84);
static_assert(offsetof(SCANNER_PARAMETERS, dwLeft) == 0);
static_assert(offsetof(SCANNER_PARAMETERS, dwTop) == 4);
static_assert(offsetof(SCANNER_PARAMETERS, dwWidth) == 8);
static_assert(offsetof(SCANNER_PARAMETERS, dwLength) == 12);
static_assert(offsetof(SCANNER_PARAMETERS, dwScanMode) == 16);
static_assert(offsetof(SCANNER_PARAMETERS, dwScanOptions) == 20);
static_assert(offsetof(SCANNER_PARAMETERS, byBitsPerChannel) == 24);
static_assert(offsetof(SCANNER_PARAMETERS, gap25) == 25);
static_assert(offsetof(SCANNER_PARAMETERS, wXResolution) == 26);
static_assert(offsetof(SCANNER_PARAMETERS, wYResolution) == 28);
static_assert(offsetof(SCANNER_PARAMETERS, wGreyChannel) == 30);
static_assert(offsetof(SCANNER_PARAMETERS, wScanMethod) == 32);
static_assert(offsetof(SCANNER_PARAMETERS, gap34) == 34);
static_assert(offsetof(SCANNER_PARAMETERS, dwBWThreshold) == 36);
static_assert(offsetof(SCANNER_PARAMETERS, wFeedEdge) == 40);
static_assert(offsetof(SCANNER_PARAMETERS, tonemap) == 42);
static_assert(offsetof(SCANNER_PARAMETERS, cSharpSmoothLevel) == 50);
static_assert(offsetof(SCANNER_PARAMETERS, byNoiseRemovalLevel) == 51);
static_assert(offsetof(SCANNER_PARAMETERS, byContentType) == 52);
static_assert(offsetof(SCANNER_PARAMETERS, byReserved) == 53);
static_assert(offsetof(SCANNER_PARAMETERS, wReserved) == 54);
static_assert(offsetof(SCANNER_PARAMETERS, dwReserved) == 56);

// Image geometry of the scan that GetBufferInfo describes.
struct BUFFER_INFO {
    DWORD dwPixelWidth;
    DWORD dwPixelHeight;
    DWORD dwBytesPerLine;  // ReadScanEx reads whole rows of this size
    DWORD dwReserved[10];
};
static_assert(sizeof(BUFFER_INFO) == 52);
static_assert(offsetof(BUFFER_INFO, dwPixelWidth) == 0);
static_assert(offsetof(BUFFER_INFO, dwPixelHeight) == 4);
static_assert(offsetof(BUFFER_INFO, dwBytesPerLine) == 8);
static_assert(offsetof(BUFFER_INFO, dwReserved) == 12);

// The document feeder, first generation (IADF). Fields named as in
// SCANNER_CAPABILITIES mean the same for the feeder.
struct ADF_CAPABILITIES {
    BYTE byHasADF;
    BYTE byModelNumber[MODEL_NUMBER_LENGTH];
    BYTE gap17[1];
    WORD wADFType;  // ADF_TYPE_*
    WORD wOpticalResolution;
    WORD wMaximumXResolution;
    WORD wMaximumYResolution;
    WORD wMinimumResolution;
    DWORD dwMaximumWidth;
    DWORD dwMinimumWidth;
    DWORD dwMaximumHeight;
    DWORD dwMinimumHeight;
    DWORD dwScanModesSupported;
    DWORD dwScanOptionsSupported;
    WORD wGreyChannelsSupported;
    WORD wGammaTableSize;  // obsolete
    BYTE byColorBitsPerChannel[BITS_PER_CHANNEL_ENTRIES];
    BYTE byGreyBitsPerChannel[BITS_PER_CHANNEL_ENTRIES];
    DWORD dwGammaEntriesPerChannel;
    DWORD dwGammaMaxEntryValue;
    WORD dwGammaBytesPerEntry;  // 16-bit despite its prefix
    WORD wMaxGreyCCDResolution;
    BYTE byCanSharpen;
    BYTE byCanSmooth;
    int8_t cSharpSmoothDefault;
    BYTE byNoiseRemovalDefault;
    WORD wReserved[14];
};
static_assert(sizeof(ADF_CAPABILITIES) == 116);
static_assert(offsetof(ADF_CAPABILITIES, byHasADF) == 0);
static_assert(offsetof(ADF_CAPABILITIES, byModelNumber) == 1);
static_assert(offsetof(ADF_CAPABILITIES, gap17) == 17);
static_assert(offsetof(ADF_CAPABILITIES, wADFType) == 18);
static_assert(offsetof(ADF_CAPABILITIES, wOpticalResolution) == 20);
static_assert(offsetof(ADF_CAPABILITIES, wMaximumXResolution) == 22);
static_assert(offsetof(ADF_CAPABILITIES, wMaximumYResolution) == 24);
static_assert(offsetof(ADF_CAPABILITIES, wMinimumResolution) == 26);
static_assert(offsetof(ADF_CAPABILITIES, dwMaximumWidth) == 28);
static_assert(offsetof(ADF_CAPABILITIES, dwMinimumWidth) == 32);
static_assert(offsetof(ADF_CAPABILITIES, dwMaximumHeight) == 36);
static_assert(offsetof(ADF_CAPABILITIES, dwMinimumHeight) == 40);
static_assert(offsetof(ADF_CAPABILITIES, dwScanModesSupported) == 44);
static_assert(offsetof(ADF_CAPABILITIES, dwScanOptionsSupported) == 48);
static_assert(offsetof(ADF_CAPABILITIES, wGreyChannelsSupported) == 52);
static_assert(offsetof(ADF_CAPABILITIES, wGammaTableSize) == 54);
static_assert(offsetof(ADF_CAPABILITIES, byColorBitsPerChannel) == 56);
static_assert(offsetof(ADF_CAPABILITIES, byGreyBitsPerChannel) == 64);
static_assert(offsetof(ADF_CAPABILITIES, dwGammaEntriesPerChannel) == 72);
static_assert(offsetof(ADF_CAPABILITIES, dwGammaMaxEntryValue) == 76);
static_assert(offsetof(ADF_CAPABILITIES, dwGammaBytesPerEntry) == 80);
static_assert(offsetof(ADF_CAPABILITIES, wMaxGreyCCDResolution) == 82);
static_assert(offsetof(ADF_CAPABILITIES, byCanSharpen) == 84);
static_assert(offsetof(ADF_CAPABILITIES, byCanSmooth) == 85);
static_assert(offsetof(ADF_CAPABILITIES, cSharpSmoothDefault) == 86);
static_assert(offsetof(ADF_CAPABILITIES, byNoiseRemovalDefault) == 87);
static_assert(offsetof(ADF_CAPABILITIES, wReserved) == 88);

// The document feeder, second generation (IADF2). The four duplex limits carry the
// device's own coordinate units, not 1/300 inch.
struct ADF2_CAPABILITIES {
    BYTE byHasADF;
    BYTE byModelNumber[MODEL_NUMBER_LENGTH];
    BYTE gap17[1];
    WORD wADFType;
    BYTE byADFCanDetectEndOfPage;
    BYTE byADFFeedCanDetectLengthOfPage;
    BYTE gap22[2];
    DWORD dwADFOptionsSupported;  // feeder-option bits
    WORD wOpticalResolution;
    WORD wMaximumXResolution;
    WORD wMaximumYResolution;
    WORD wMinimumResolution;
    DWORD dwMaximumWidth;
    DWORD dwMinimumWidth;
    DWORD dwMaximumHeight;
    DWORD dwMinimumHeight;
    DWORD dwDuplexMaximumWidth;
    DWORD dwDuplexMinimumWidth;
    DWORD dwDuplexMaximumHeight;
    DWORD dwDuplexMinimumHeight;
    DWORD dwScanModesSupported;
    DWORD dwScanOptionsSupported;
    WORD wGreyChannelsSupported;
    BYTE byColorBitsPerChannel[BITS_PER_CHANNEL_ENTRIES];
    BYTE byGreyBitsPerChannel[BITS_PER_CHANNEL_ENTRIES];
    BYTE gap94[2];
    DWORD dwGammaEntriesPerChannel;
    DWORD dwGammaMaxEntryValue;
    WORD dwGammaBytesPerEntry;  // 16-bit despite its prefix
    WORD wMaxGreyCCDResolution;
    DWORD dwLongPageMaximumHeight;        // T_ADF_LONGPAGE_MODE
    DWORD dwDuplexLongPageMaximumHeight;  // T_ADF_LONGPAGE_MODE, duplex
    DWORD dwOverscanYDelta;               // T_ADF_OVERSCAN; 1/300 inch at top and bottom
    BYTE byCanSharpen;
    BYTE byCanSmooth;
    int8_t cSharpSmoothDefault;
    BYTE byNoiseRemovalDefault;
    WORD wReserved[31];
    BYTE gap186[2];
};
static_assert(sizeof(ADF2_CAPABILITIES) == 188);
static_assert(offsetof(ADF2_CAPABILITIES, byHasADF) == 0);
static_assert(offsetof(ADF2_CAPABILITIES, byModelNumber) == 1);
static_assert(offsetof(ADF2_CAPABILITIES, gap17) == 17);
static_assert(offsetof(ADF2_CAPABILITIES, wADFType) == 18);
static_assert(offsetof(ADF2_CAPABILITIES, byADFCanDetectEndOfPage) == 20);
static_assert(offsetof(ADF2_CAPABILITIES, byADFFeedCanDetectLengthOfPage) == 21);
static_assert(offsetof(ADF2_CAPABILITIES, gap22) == 22);
static_assert(offsetof(ADF2_CAPABILITIES, dwADFOptionsSupported) == 24);
static_assert(offsetof(ADF2_CAPABILITIES, wOpticalResolution) == 28);
static_assert(offsetof(ADF2_CAPABILITIES, wMaximumXResolution) == 30);
static_assert(offsetof(ADF2_CAPABILITIES, wMaximumYResolution) == 32);
static_assert(offsetof(ADF2_CAPABILITIES, wMinimumResolution) == 34);
static_assert(offsetof(ADF2_CAPABILITIES, dwMaximumWidth) == 36);
static_assert(offsetof(ADF2_CAPABILITIES, dwMinimumWidth) == 40);
static_assert(offsetof(ADF2_CAPABILITIES, dwMaximumHeight) == 44);
static_assert(offsetof(ADF2_CAPABILITIES, dwMinimumHeight) == 48);
static_assert(offsetof(ADF2_CAPABILITIES, dwDuplexMaximumWidth) == 52);
static_assert(offsetof(ADF2_CAPABILITIES, dwDuplexMinimumWidth) == 56);
static_assert(offsetof(ADF2_CAPABILITIES, dwDuplexMaximumHeight) == 60);
static_assert(offsetof(ADF2_CAPABILITIES, dwDuplexMinimumHeight) == 64);
static_assert(offsetof(ADF2_CAPABILITIES, dwScanModesSupported) == 68);
static_assert(offsetof(ADF2_CAPABILITIES, dwScanOptionsSupported) == 72);
static_assert(offsetof(ADF2_CAPABILITIES, wGreyChannelsSupported) == 76);
static_assert(offsetof(ADF2_CAPABILITIES, byColorBitsPerChannel) == 78);
static_assert(offsetof(ADF2_CAPABILITIES, byGreyBitsPerChannel) == 86);
static_assert(offsetof(ADF2_CAPABILITIES, gap94) == 94);
static_assert(offsetof(ADF2_CAPABILITIES, dwGammaEntriesPerChannel) == 96);
static_assert(offsetof(ADF2_CAPABILITIES, dwGammaMaxEntryValue) == 100);
static_assert(offsetof(ADF2_CAPABILITIES, dwGammaBytesPerEntry) == 104);
static_assert(offsetof(ADF2_CAPABILITIES, wMaxGreyCCDResolution) == 106);
static_assert(offsetof(ADF2_CAPABILITIES, dwLongPageMaximumHeight) == 108);
static_assert(offsetof(ADF2_CAPABILITIES, dwDuplexLongPageMaximumHeight) == 112);
static_assert(offsetof(ADF2_CAPABILITIES, dwOverscanYDelta) == 116);
static_assert(offsetof(ADF2_CAPABILITIES, byCanSharpen) == 120);
static_assert(offsetof(ADF2_CAPABILITIES, byCanSmooth) == 121);
static_assert(offsetof(ADF2_CAPABILITIES, cSharpSmoothDefault) == 122);
static_assert(offsetof(ADF2_CAPABILITIES, byNoiseRemovalDefault) == 123);
static_assert(offsetof(ADF2_CAPABILITIES, wReserved) == 124);
static_assert(offsetof(ADF2_CAPABILITIES, gap186) == 186);

// The document feeder, third generation (IADF3). The duplex limits carry the
// device's own coordinate units.
struct ADF3_CAPABILITIES {
    BYTE byHasADF;
    BYTE byModelNumber[MODEL_NUMBER_LENGTH];
    BYTE gap17[1];
    WORD wADFType;
    BYTE byADFCanDetectEndOfPage;
    BYTE byADFFeedCanDetectLengthOfPage;
    BYTE byHasHWDuplexToggle;
    BYTE gap23[1];
    WORD wHWDuplexToggleType;  // T_STATE_CHANGEABLE, T_SW_CONTROL
    BYTE byADFReverseOrder;
    BYTE gap27[1];
    DWORD dwADFOptionsSupported;
    WORD wOpticalResolution;
    WORD wMaximumXResolution;
    WORD wMaximumYResolution;
    WORD wMinimumResolution;
    DWORD dwMaximumWidth;
    DWORD dwMinimumWidth;
    DWORD dwMaximumHeight;
    DWORD dwMinimumHeight;
    DWORD dwDuplexMaximumWidth;
    DWORD dwDuplexMinimumWidth;
    DWORD dwDuplexMaximumHeight;
    DWORD dwDuplexMinimumHeight;
    DWORD dwScanModesSupported;
    DWORD dwScanOptionsSupported;
    WORD wGreyChannelsSupported;
    BYTE byColorBitsPerChannel[BITS_PER_CHANNEL_ENTRIES];
    BYTE byGreyBitsPerChannel[BITS_PER_CHANNEL_ENTRIES];
    BYTE gap98[2];
    DWORD dwGammaEntriesPerChannel;
    DWORD dwGammaMaxEntryValue;
    WORD dwGammaBytesPerEntry;  // 16-bit despite its prefix
    WORD wMaxGreyCCDResolution;
    WORD wMaxFeederCapacity;  // sheets
    WORD wRotation;
    DWORD dwLongPageMaximumHeight;
    DWORD dwDuplexLongPageMaximumHeight;
    DWORD dwOverscanYDelta;
    BYTE byCanSharpen;
    BYTE byCanSmooth;
    int8_t cSharpSmoothDefault;
    BYTE byNoiseRemovalDefault;
    WORD wReserved[30];
};
static_assert(sizeof(ADF3_CAPABILITIES) == 192);
static_assert(offsetof(ADF3_CAPABILITIES, byHasADF) == 0);
static_assert(offsetof(ADF3_CAPABILITIES, byModelNumber) == 1);
static_assert(offsetof(ADF3_CAPABILITIES, gap17) == 17);
static_assert(offsetof(ADF3_CAPABILITIES, wADFType) == 18);
static_assert(offsetof(ADF3_CAPABILITIES, byADFCanDetectEndOfPage) == 20);
static_assert(offsetof(ADF3_CAPABILITIES, byADFFeedCanDetectLengthOfPage) == 21);
static_assert(offsetof(ADF3_CAPABILITIES, byHasHWDuplexToggle) == 22);
static_assert(offsetof(ADF3_CAPABILITIES, gap23) == 23);
static_assert(offsetof(ADF3_CAPABILITIES, wHWDuplexToggleType) == 24);
static_assert(offsetof(ADF3_CAPABILITIES, byADFReverseOrder) == 26);
static_assert(offsetof(ADF3_CAPABILITIES, gap27) == 27);
static_assert(offsetof(ADF3_CAPABILITIES, dwADFOptionsSupported) == 28);
static_assert(offsetof(ADF3_CAPABILITIES, wOpticalResolution) == 32);
static_assert(offsetof(ADF3_CAPABILITIES, wMaximumXResolution) == 34);
static_assert(offsetof(ADF3_CAPABILITIES, wMaximumYResolution) == 36);
static_assert(offsetof(ADF3_CAPABILITIES, wMinimumResolution) == 38);
static_assert(offsetof(ADF3_CAPABILITIES, dwMaximumWidth) == 40);
static_assert(offsetof(ADF3_CAPABILITIES, dwMinimumWidth) == 44);
static_assert(offsetof(ADF3_CAPABILITIES, dwMaximumHeight) == 48);
static_assert(offsetof(ADF3_CAPABILITIES, dwMinimumHeight) == 52);
static_assert(offsetof(ADF3_CAPABILITIES, dwDuplexMaximumWidth) == 56);
static_assert(offsetof(ADF3_CAPABILITIES, dwDuplexMinimumWidth) == 60);
static_assert(offsetof(ADF3_CAPABILITIES, dwDuplexMaximumHeight) == 64);
static_assert(offsetof(ADF3_CAPABILITIES, dwDuplexMinimumHeight) == 68);
static_assert(offsetof(ADF3_CAPABILITIES, dwScanModesSupported) == 72);
static_assert(offsetof(ADF3_CAPABILITIES, dwScanOptionsSupported) == 76);
static_assert(offsetof(ADF3_CAPABILITIES, wGreyChannelsSupported) == 80);
static_assert(offsetof(ADF3_CAPABILITIES, byColorBitsPerChannel) == 82);
static_assert(offsetof(ADF3_CAPABILITIES, byGreyBitsPerChannel) == 90);
static_assert(offsetof(ADF3_CAPABILITIES, gap98) == 98);
static_assert(offsetof(ADF3_CAPABILITIES, dwGammaEntriesPerChannel) == 100);
static_assert(offsetof(ADF3_CAPABILITIES, dwGammaMaxEntryValue) == 104);
static_assert(offsetof(ADF3_CAPABILITIES, dwGammaBytesPerEntry) == 108);
static_assert(offsetof(ADF3_CAPABILITIES, wMaxGreyCCDResolution) == 110);
static_assert(offsetof(ADF3_CAPABILITIES, wMaxFeederCapacity) == 112);
static_assert(offsetof(ADF3_CAPABILITIES, wRotation) == 114);
static_assert(offsetof(ADF3_CAPABILITIES, dwLongPageMaximumHeight) == 116);
static_assert(offsetof(ADF3_CAPABILITIES, dwDuplexLongPageMaximumHeight) == 120);
static_assert(offsetof(ADF3_CAPABILITIES, dwOverscanYDelta) == 124);
static_assert(offsetof(ADF3_CAPABILITIES, byCanSharpen) == 128);
static_assert(offsetof(ADF3_CAPABILITIES, byCanSmooth) == 129);
static_assert(offsetof(ADF3_CAPABILITIES, cSharpSmoothDefault) == 130);
static_assert(offsetof(ADF3_CAPABILITIES, byNoiseRemovalDefault) == 131);
static_assert(offsetof(ADF3_CAPABILITIES, wReserved) == 132);

// Compressed transfer (ICompression).
struct COMPRESSION_CAPABILITIES {
    DWORD dwTypesOfCompression;      // COMPRESSION_* bits
    DWORD dwDefaultCompressionType;  // one COMPRESSION_* value
    DWORD dwCompressionLongevity;
    DWORD dwJPEGLevelMinimum;        // the device's quality factor
    DWORD dwJPEGLevelMaximum;
    DWORD dwCompressionOptions;      // COMPRESSION_OPTION_* bits
    WORD wMaxHWCompressionResolution;
    BYTE gap26[2];
    DWORD dwExcludeColorCompressionTypes;
    DWORD dwExcludeGreyscaleCompressionTypes;
    DWORD dwExcludeBWCompressionTypes;
    WORD wReserved[12];
};
static_assert(sizeof(COMPRESSION_CAPABILITIES) == 64);
static_assert(offsetof(COMPRESSION_CAPABILITIES, dwTypesOfCompression) == 0);
static_assert(offsetof(COMPRESSION_CAPABILITIES, dwDefaultCompressionType) == 4);
static_assert(offsetof(COMPRESSION_CAPABILITIES, dwCompressionLongevity) == 8);
static_assert(offsetof(COMPRESSION_CAPABILITIES, dwJPEGLevelMinimum) == 12);
static_assert(offsetof(COMPRESSION_CAPABILITIES, dwJPEGLevelMaximum) == 16);
static_assert(offsetof(COMPRESSION_CAPABILITIES, dwCompressionOptions) == 20);
static_assert(offsetof(COMPRESSION_CAPABILITIES, wMaxHWCompressionResolution) == 24);
static_assert(offsetof(COMPRESSION_CAPABILITIES, gap26) == 26);
static_assert(offsetof(COMPRESSION_CAPABILITIES, dwExcludeColorCompressionTypes) == 28);
static_assert(offsetof(COMPRESSION_CAPABILITIES, dwExcludeGreyscaleCompressionTypes) == 32);
static_assert(offsetof(COMPRESSION_CAPABILITIES, dwExcludeBWCompressionTypes) == 36);
static_assert(offsetof(COMPRESSION_CAPABILITIES, wReserved) == 40);

// The device's control panel (IControlPanel).
struct CONTROL_PANEL_CAPABILITIES {
    BYTE byHasControlPanel;
    BYTE gap1[3];
    DWORD dwSupportedValues;   // panel values that can be read or written
    DWORD dwSupportedStrings;  // panel strings that can be read or written
    DWORD dwCurrentCodePage;
    WORD wMaxStringCharacters[32];  // by string number
    DWORD dwSupportedCodePages[16]; // 0 after the last code page
    DWORD dwDestinationListEntries;
    WORD dwMaxDestinationListEntryLength;  // 16-bit despite its prefix
    BYTE gap150[2];
    DWORD dwSupportedLCDlanguages;
    DWORD dwReserved[9];
};
static_assert(sizeof(CONTROL_PANEL_CAPABILITIES) == 192);
static_assert(offsetof(CONTROL_PANEL_CAPABILITIES, byHasControlPanel) == 0);
static_assert(offsetof(CONTROL_PANEL_CAPABILITIES, gap1) == 1);
static_assert(offsetof(CONTROL_PANEL_CAPABILITIES, dwSupportedValues) == 4);
static_assert(offsetof(CONTROL_PANEL_CAPABILITIES, dwSupportedStrings) == 8);
static_assert(offsetof(CONTROL_PANEL_CAPABILITIES, dwCurrentCodePage) == 12);
static_assert(offsetof(CONTROL_PANEL_CAPABILITIES, wMaxStringCharacters) == 16);
static_assert(offsetof(CONTROL_PANEL_CAPABILITIES, dwSupportedCodePages) == 80);
static_assert(offsetof(CONTROL_PANEL_CAPABILITIES, dwDestinationListEntries) == 144);
static_assert(offsetof(CONTROL_PANEL_CAPABILITIES, dwMaxDestinationListEntryLength) == 148);
static_assert(offsetof(CONTROL_PANEL_CAPABILITIES, gap150) == 150);
static_assert(offsetof(CONTROL_PANEL_CAPABILITIES, dwSupportedLCDlanguages) == 152);
static_assert(offsetof(CONTROL_PANEL_CAPABILITIES, dwReserved) == 156);

// The device's SPF file (ISPF). byEncrypted only reports the device's mark: the
// file is passed on unread either way.
struct SPF_CAPABILITIES {
    DWORD dwSPFsize;  // bytes
    BYTE byEncrypted;
    BYTE gap5[3];
    DWORD dwReserved[10];
};
static_assert(sizeof(SPF_CAPABILITIES) == 48);
static_assert(offsetof(SPF_CAPABILITIES, dwSPFsize) == 0);
static_assert(offsetof(SPF_CAPABILITIES, byEncrypted) == 4);
static_assert(offsetof(SPF_CAPABILITIES, gap5) == 5);
static_assert(offsetof(SPF_CAPABILITIES, dwReserved) == 8);

// The transparent-media adapter, first generation (IQPX).
struct QPX_CAPABILITIES {
    BYTE byHasQPX;
    BYTE byModelNumber[MODEL_NUMBER_LENGTH];
    BYTE gap17[1];
    WORD wLampWarmupTime;  // the adapter's lamp
    WORD wOpticalResolution;
    WORD wMaximumXResolution;
    WORD wMaximumYResolution;
    WORD wMinimumResolution;
    DWORD dwMaximumWidth;
    DWORD dwMinimumWidth;
    DWORD dwMaximumHeight;
    DWORD dwMinimumHeight;
    DWORD dwScanModesSupported;
    DWORD dwScanOptionsSupported;
    WORD wGreyChannelsSupported;
    WORD wGammaTableSize;  // obsolete
    BYTE byColorBitsPerChannel[BITS_PER_CHANNEL_ENTRIES];
    BYTE byGreyBitsPerChannel[BITS_PER_CHANNEL_ENTRIES];
    DWORD dwGammaEntriesPerChannel;
    DWORD dwGammaMaxEntryValue;
    WORD dwGammaBytesPerEntry;  // 16-bit despite its prefix
    WORD wRotation;
    WORD wMaxGreyCCDResolution;
    BYTE byCanSharpen;
    BYTE byCanSmooth;
    int8_t cSharpSmoothDefault;
    BYTE byNoiseRemovalDefault;
    WORD wReserved[13];
};
static_assert(sizeof(QPX_CAPABILITIES) == 116);
static_assert(offsetof(QPX_CAPABILITIES, byHasQPX) == 0);
static_assert(offsetof(QPX_CAPABILITIES, byModelNumber) == 1);
static_assert(offsetof(QPX_CAPABILITIES, gap17) == 17);
static_assert(offsetof(QPX_CAPABILITIES, wLampWarmupTime) == 18);
static_assert(offsetof(QPX_CAPABILITIES, wOpticalResolution) == 20);
static_assert(offsetof(QPX_CAPABILITIES, wMaximumXResolution) == 22);
static_assert(offsetof(QPX_CAPABILITIES, wMaximumYResolution) == 24);
static_assert(offsetof(QPX_CAPABILITIES, wMinimumResolution) == 26);
static_assert(offsetof(QPX_CAPABILITIES, dwMaximumWidth) == 28);
static_assert(offsetof(QPX_CAPABILITIES, dwMinimumWidth) == 32);
static_assert(offsetof(QPX_CAPABILITIES, dwMaximumHeight) == 36);
static_assert(offsetof(QPX_CAPABILITIES, dwMinimumHeight) == 40);
static_assert(offsetof(QPX_CAPABILITIES, dwScanModesSupported) == 44);
static_assert(offsetof(QPX_CAPABILITIES, dwScanOptionsSupported) == 48);
static_assert(offsetof(QPX_CAPABILITIES, wGreyChannelsSupported) == 52);
static_assert(offsetof(QPX_CAPABILITIES, wGammaTableSize) == 54);
static_assert(offsetof(QPX_CAPABILITIES, byColorBitsPerChannel) == 56);
static_assert(offsetof(QPX_CAPABILITIES, byGreyBitsPerChannel) == 64);
static_assert(offsetof(QPX_CAPABILITIES, dwGammaEntriesPerChannel) == 72);
static_assert(offsetof(QPX_CAPABILITIES, dwGammaMaxEntryValue) == 76);
static_assert(offsetof(QPX_CAPABILITIES, dwGammaBytesPerEntry) == 80);
static_assert(offsetof(QPX_CAPABILITIES, wRotation) == 82);
static_assert(offsetof(QPX_CAPABILITIES, wMaxGreyCCDResolution) == 84);
static_assert(offsetof(QPX_CAPABILITIES, byCanSharpen) == 86);
static_assert(offsetof(QPX_CAPABILITIES, byCanSmooth) == 87);
static_assert(offsetof(QPX_CAPABILITIES, cSharpSmoothDefault) == 88);
static_assert(offsetof(QPX_CAPABILITIES, byNoiseRemovalDefault) == 89);
static_assert(offsetof(QPX_CAPABILITIES, wReserved) == 90);

// The transparent-media adapter, third generation (IQPX3).
struct QPX3_CAPABILITIES {
    BYTE byHasQPX;
    BYTE byModelNumber[MODEL_NUMBER_LENGTH];
    BYTE gap17[1];
    WORD wLampWarmupTime;
    BYTE byCanDetectTemplate;  // the device detects the mounted template itself
    BYTE gap21[1];
    WORD wNumTemplates;        // templates that GetTemplateCapabilities describes
    DWORD dwMaxRotationBytes;  // 0: no hardware rotation
    WORD wReserved[18];
};
static_assert(sizeof(QPX3_CAPABILITIES) == 64);
static_assert(offsetof(QPX3_CAPABILITIES, byHasQPX) == 0);
static_assert(offsetof(QPX3_CAPABILITIES, byModelNumber) == 1);
static_assert(offsetof(QPX3_CAPABILITIES, gap17) == 17);
static_assert(offsetof(QPX3_CAPABILITIES, wLampWarmupTime) == 18);
static_assert(offsetof(QPX3_CAPABILITIES, byCanDetectTemplate) == 20);
static_assert(offsetof(QPX3_CAPABILITIES, gap21) == 21);
static_assert(offsetof(QPX3_CAPABILITIES, wNumTemplates) == 22);
static_assert(offsetof(QPX3_CAPABILITIES, dwMaxRotationBytes) == 24);
static_assert(offsetof(QPX3_CAPABILITIES, wReserved) == 28);

// One film or slide template of the adapter (GetTemplateCapabilities).
struct TEMPLATE_CAPABILITIES {
    BYTE byDefaultMediaType;  // MEDIA_TYPE_*
    BYTE gap1[3];
    DWORD dwMaximumWidth;
    DWORD dwMinimumWidth;
    DWORD dwMaximumHeight;
    DWORD dwMinimumHeight;
    WORD wRotation;
    BYTE byMirror;
    BYTE gap23[1];
    WORD wTemplateType;  // TEMPLATE_*
    WORD wReserved[19];
};
static_assert(sizeof(TEMPLATE_CAPABILITIES) == 64);
static_assert(offsetof(TEMPLATE_CAPABILITIES, byDefaultMediaType) == 0);
static_assert(offsetof(TEMPLATE_CAPABILITIES, gap1) == 1);
static_assert(offsetof(TEMPLATE_CAPABILITIES, dwMaximumWidth) == 4);
static_assert(offsetof(TEMPLATE_CAPABILITIES, dwMinimumWidth) == 8);
static_assert(offsetof(TEMPLATE_CAPABILITIES, dwMaximumHeight) == 12);
static_assert(offsetof(TEMPLATE_CAPABILITIES, dwMinimumHeight) == 16);
static_assert(offsetof(TEMPLATE_CAPABILITIES, wRotation) == 20);
static_assert(offsetof(TEMPLATE_CAPABILITIES, byMirror) == 22);
static_assert(offsetof(TEMPLATE_CAPABILITIES, gap23) == 23);
static_assert(offsetof(TEMPLATE_CAPABILITIES, wTemplateType) == 24);
static_assert(offsetof(TEMPLATE_CAPABILITIES, wReserved) == 26);

// One medium of the adapter, positive or negative (GetMediaCapabilities).
struct MEDIA_CAPABILITIES {
    WORD wOpticalResolution;
    WORD wMaximumXResolution;
    WORD wMaximumYResolution;
    WORD wMinimumResolution;
    WORD wMaxGreyCCDResolution;
    BYTE gap10[2];
    DWORD dwScanModesSupported;
    DWORD dwScanOptionsSupported;
    WORD wGreyChannelsSupported;
    BYTE byColorBitsPerChannel[BITS_PER_CHANNEL_ENTRIES];
    BYTE byGreyBitsPerChannel[BITS_PER_CHANNEL_ENTRIES];
    BYTE gap38[2];
    DWORD dwGammaEntriesPerChannel;
    DWORD dwGammaMaxEntryValue;
    WORD dwGammaBytesPerEntry;  // 16-bit despite its prefix
    BYTE byCanSharpen;
    BYTE byCanSmooth;
    int8_t cSharpSmoothDefault;
    BYTE byNoiseRemovalDefault;
    WORD wReserved[18];
    BYTE gap90[2];
};
static_assert(sizeof(MEDIA_CAPABILITIES) == 92);
static_assert(offsetof(MEDIA_CAPABILITIES, wOpticalResolution) == 0);
static_assert(offsetof(MEDIA_CAPABILITIES, wMaximumXResolution) == 2);
static_assert(offsetof(MEDIA_CAPABILITIES, wMaximumYResolution) == 4);
static_assert(offsetof(MEDIA_CAPABILITIES, wMinimumResolution) == 6);
static_assert(offsetof(MEDIA_CAPABILITIES, wMaxGreyCCDResolution) == 8);
static_assert(offsetof(MEDIA_CAPABILITIES, gap10) == 10);
static_assert(offsetof(MEDIA_CAPABILITIES, dwScanModesSupported) == 12);
static_assert(offsetof(MEDIA_CAPABILITIES, dwScanOptionsSupported) == 16);
static_assert(offsetof(MEDIA_CAPABILITIES, wGreyChannelsSupported) == 20);
static_assert(offsetof(MEDIA_CAPABILITIES, byColorBitsPerChannel) == 22);
static_assert(offsetof(MEDIA_CAPABILITIES, byGreyBitsPerChannel) == 30);
static_assert(offsetof(MEDIA_CAPABILITIES, gap38) == 38);
static_assert(offsetof(MEDIA_CAPABILITIES, dwGammaEntriesPerChannel) == 40);
static_assert(offsetof(MEDIA_CAPABILITIES, dwGammaMaxEntryValue) == 44);
static_assert(offsetof(MEDIA_CAPABILITIES, dwGammaBytesPerEntry) == 48);
static_assert(offsetof(MEDIA_CAPABILITIES, byCanSharpen) == 50);
static_assert(offsetof(MEDIA_CAPABILITIES, byCanSmooth) == 51);
static_assert(offsetof(MEDIA_CAPABILITIES, cSharpSmoothDefault) == 52);
static_assert(offsetof(MEDIA_CAPABILITIES, byNoiseRemovalDefault) == 53);
static_assert(offsetof(MEDIA_CAPABILITIES, wReserved) == 54);
static_assert(offsetof(MEDIA_CAPABILITIES, gap90) == 90);

// A set of discrete resolutions: from the minimum to the maximum in steps of
// wMultiplier, for one scan mode and the listed bit depths.
struct DISCRETE_RESOLUTION2 {
    WORD wMinimumXResolution;
    WORD wMaximumXResolution;
    WORD wMinimumYResolution;
    WORD wMaximumYResolution;
    WORD wMultiplier;
    BYTE byNumberOfCCDs;      // sensor lines the device uses
    BYTE byNativeResolution;  // native to the sensor
    DWORD dwScanModesSupported;  // one scan-mode bit
    BYTE byBitsPerChannel[BITS_PER_CHANNEL_ENTRIES];
    BYTE byReserved[12];
};
static_assert(sizeof(DISCRETE_RESOLUTION2) == 36);
static_assert(offsetof(DISCRETE_RESOLUTION2, wMinimumXResolution) == 0);
static_assert(offsetof(DISCRETE_RESOLUTION2, wMaximumXResolution) == 2);
static_assert(offsetof(DISCRETE_RESOLUTION2, wMinimumYResolution) == 4);
static_assert(offsetof(DISCRETE_RESOLUTION2, wMaximumYResolution) == 6);
static_assert(offsetof(DISCRETE_RESOLUTION2, wMultiplier) == 8);
static_assert(offsetof(DISCRETE_RESOLUTION2, byNumberOfCCDs) == 10);
static_assert(offsetof(DISCRETE_RESOLUTION2, byNativeResolution) == 11);
static_assert(offsetof(DISCRETE_RESOLUTION2, dwScanModesSupported) == 12);
static_assert(offsetof(DISCRETE_RESOLUTION2, byBitsPerChannel) == 16);
static_assert(offsetof(DISCRETE_RESOLUTION2, byReserved) == 24);

// A continuous range of resolutions for one scan mode and the listed bit depths.
struct CONTINUOUS_RESOLUTION2 {
    WORD wMinimumXResolution;
    WORD wMaximumXResolution;
    WORD wMinimumYResolution;
    WORD wMaximumYResolution;
    BYTE byNumberOfCCDs;
    BYTE byXYMustBeEqual;
    BYTE byNativeResolution;
    BYTE gap11[1];
    DWORD dwScanModesSupported;  // one scan-mode bit
    BYTE byBitsPerChannel[BITS_PER_CHANNEL_ENTRIES];
    BYTE byReserved[12];
};
static_assert(sizeof(CONTINUOUS_RESOLUTION2) == 36);
static_assert(offsetof(CONTINUOUS_RESOLUTION2, wMinimumXResolution) == 0);
static_assert(offsetof(CONTINUOUS_RESOLUTION2, wMaximumXResolution) == 2);
static_assert(offsetof(CONTINUOUS_RESOLUTION2, wMinimumYResolution) == 4);
static_assert(offsetof(CONTINUOUS_RESOLUTION2, wMaximumYResolution) == 6);
static_assert(offsetof(CONTINUOUS_RESOLUTION2, byNumberOfCCDs) == 8);
static_assert(offsetof(CONTINUOUS_RESOLUTION2, byXYMustBeEqual) == 9);
static_assert(offsetof(CONTINUOUS_RESOLUTION2, byNativeResolution) == 10);
static_assert(offsetof(CONTINUOUS_RESOLUTION2, gap11) == 11);
static_assert(offsetof(CONTINUOUS_RESOLUTION2, dwScanModesSupported) == 12);
static_assert(offsetof(CONTINUOUS_RESOLUTION2, byBitsPerChannel) == 16);
static_assert(offsetof(CONTINUOUS_RESOLUTION2, byReserved) == 24);

// The resolutions that one scan method offers (IResolution::GetResCapabilities).
// Not in the type library: the host knows the layout only from this definition,
// so the 4-byte tail is a member rather than padding the compiler might drop.
struct RES_CAPABILITIES {
    DWORD dwUseLegacyValues;  // USE_LEGACY_VALUES: both lists empty
    WORD wDiscreteResolutionCount;
    WORD wContinuousResolutionCount;
    WORD wScanMethod;         // SCAN_METHOD_*
    BYTE gap10[2];
    DWORD dwXMagnification;   // hundredths of a percent; 0 none
    DISCRETE_RESOLUTION2 DiscreteResolutions[MAX_DISCRETE_RESOLUTIONS];
    CONTINUOUS_RESOLUTION2 ContinuousResolutions[MAX_CONTINUOUS_RESOLUTIONS];
    BYTE gap2212[4];
};
static_assert(sizeof(RES_CAPABILITIES) == 2216);
static_assert(offsetof(RES_CAPABILITIES, dwUseLegacyValues) == 0);
static_assert(offsetof(RES_CAPABILITIES, wDiscreteResolutionCount) == 4);
static_assert(offsetof(RES_CAPABILITIES, wContinuousResolutionCount) == 6);
static_assert(offsetof(RES_CAPABILITIES, wScanMethod) == 8);
static_assert(offsetof(RES_CAPABILITIES, gap10) == 10);
static_assert(offsetof(RES_CAPABILITIES, dwXMagnification) == 12);
static_assert(offsetof(RES_CAPABILITIES, DiscreteResolutions) == 16);
static_assert(offsetof(RES_CAPABILITIES, ContinuousResolutions) == 1096);
static_assert(offsetof(RES_CAPABILITIES, gap2212) == 2212);

namespace toolkit_records_detail {

// A record crosses the interface as a byte image: it must be copyable with memcpy,
// laid out like the C declaration, and carry no byte that is not a named member
// (unique object representations rule out compiler padding).
template <typename... Record>
inline constexpr bool kAllPlainRecords =
    ((std::is_standard_layout_v<Record> && std::is_trivially_copyable_v<Record> &&
      std::has_unique_object_representations_v<Record>) && ...);

} // namespace toolkit_records_detail

static_assert(toolkit_records_detail::kAllPlainRecords<
              SCANNER_CAPABILITIES, TONEMAP_PARAMETERS, SCANNER_PARAMETERS, BUFFER_INFO,
              ADF_CAPABILITIES, ADF2_CAPABILITIES, ADF3_CAPABILITIES, COMPRESSION_CAPABILITIES,
              CONTROL_PANEL_CAPABILITIES, SPF_CAPABILITIES, QPX_CAPABILITIES, QPX3_CAPABILITIES,
              TEMPLATE_CAPABILITIES, MEDIA_CAPABILITIES, DISCRETE_RESOLUTION2,
              CONTINUOUS_RESOLUTION2, RES_CAPABILITIES>);
