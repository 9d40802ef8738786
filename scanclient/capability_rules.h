// The rules both capability translations share: the device's codes, the
// unit of the toolkit's sizes, the bit-depth lists and the grey channels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "broker/broker.h"
#include "scanclient/scanclient_limits.h"
#include "toolkit_records.h"

namespace capability {

// inputSourceType
inline constexpr uint32_t kAdf = 1;
inline constexpr uint32_t kAdfDuplex = 2;
inline constexpr uint32_t kPlaten = 3;
inline constexpr uint32_t kTmaFilm = 4;
inline constexpr uint32_t kTmaSlide = 5;
// The smaller adapter code: a template's index is its code less this.
inline constexpr uint32_t kTmaBase = kTmaFilm;

// colorModeType
inline constexpr uint32_t kSrgb = 1;
inline constexpr uint32_t kRgb = 2;
inline constexpr uint32_t kSycc = 4;
inline constexpr uint32_t kGrey = 6;
inline constexpr uint32_t kColorS3L = 11;

// compressionTypes elements
inline constexpr uint32_t kCompressionNone = 1;
inline constexpr uint32_t kCompressionJpeg = 2;

// The colour depth whose sYCC mode describes a colour source.
inline constexpr uint32_t kDescribingColourDepth = 24;
inline constexpr uint32_t kGreyDepth = 8;
inline constexpr uint32_t kBwDepth = 1;

// A colour mode in the toolkit's sense: sRGB, RGB, sYCC or S3L.
constexpr bool IsColour(uint32_t type)
{
    return type == kSrgb || type == kRgb || type == kSycc || type == kColorS3L;
}

// The units per inch of a coordinates code; 0 for a code without one.
constexpr int32_t PixelUnits(uint32_t coordinates)
{
    constexpr int32_t kUnits[] = {0, 300, 600, 1200, 2400};
    return coordinates < std::size(kUnits) ? kUnits[coordinates] : 0;
}

// A window coordinate in 1/`pixelUnits` inch as the toolkit's 1/300 inch:
// 32-bit unsigned arithmetic, truncated.
inline DWORD ToolkitUnits(int32_t v, int32_t pixelUnits)
{
    return (static_cast<uint32_t>(v) + 1) * kToolkitUnitsPerInch / static_cast<uint32_t>(pixelUnits);
}

// Where a depth went in a list.
struct Insertion {
    enum Outcome { Added, Listed, Full } outcome;
    uint32_t slot;
};

// The lists hold up to seven depths; the eighth octet stays 0 and ends them.
inline constexpr uint32_t kDepthSlots = BITS_PER_CHANNEL_ENTRIES - 1;

// Walks the slots until one holds `d` (listed) or is 0 (stored there).
inline Insertion InsertDepth(BYTE (&list)[BITS_PER_CHANNEL_ENTRIES], BYTE d)
{
    for (uint32_t k = 0; k < kDepthSlots; ++k) {
        if (list[k] == d) return {Insertion::Listed, k};
        if (list[k] == 0) {
            list[k] = d;
            return {Insertion::Added, k};
        }
    }
    return {Insertion::Full, kDepthSlots};
}

// As InsertDepth; a depth stored after a larger one changes places with it,
// once, so the list is not fully sorted (8, 16, 1 gives 8, 1, 16).
inline Insertion InsertGreyDepth(BYTE (&list)[BITS_PER_CHANNEL_ENTRIES], BYTE d)
{
    const Insertion at = InsertDepth(list, d);
    if (at.outcome == Insertion::Added && at.slot > 0 && d < list[at.slot - 1]) std::swap(list[at.slot], list[at.slot - 1]);
    return at;
}

// NTSC grey alone when the device offers it; else red, green and blue as
// offered (the device's codes 1 red, 2 blue, 3 green).
inline WORD GreyChannels(const _QVL_Sequence<uint32_t>& channels)
{
    for (uint32_t i = 0; i < channels.length(); ++i)
        if (channels[i] == 5) return GREY_CHANNEL_NTSC;
    WORD bits = 0;
    for (uint32_t i = 0; i < channels.length(); ++i) {
        if (channels[i] == 1) bits |= GREY_CHANNEL_RED;
        else if (channels[i] == 2) bits |= GREY_CHANNEL_BLUE;
        else if (channels[i] == 3) bits |= GREY_CHANNEL_GREEN;
    }
    return bits;
}

// The model text as the toolkit holds it: at most 16 characters,
// zero-padded, unterminated when it fills the field.
inline void CopyModel(BYTE (&field)[MODEL_NUMBER_LENGTH], const _Nembro_String& model)
{
    std::memset(field, 0, sizeof field);
    if (model.c_str() != nullptr) std::memcpy(field, model.c_str(), std::min<size_t>(model.length(), sizeof field));
}

// The resolutions and preview of the mode that describes a source.
struct ModeLimits {
    int32_t minimumX = 0;
    int32_t maximumX = 0;
    int32_t maximumY = 0;
    int32_t preview = 0;
};

// The colour mode whose limits describe a source: the last 24-bit sYCC mode,
// else the last other sRGB, RGB or sYCC mode, so that a device without sYCC
// still reports what it scans.
class ColourChoice {
public:
    void offer(uint32_t type, uint32_t bitDepth, const ModeLimits& limits)
    {
        if (type == kSycc && bitDepth == kDescribingColourDepth) {
            sycc_ = limits;
            haveSycc_ = true;
        } else if (type != kColorS3L) {
            other_ = limits;
        }
    }
    const ModeLimits& chosen() const { return haveSycc_ ? sycc_ : other_; }

private:
    ModeLimits sycc_;
    ModeLimits other_;
    bool haveSycc_ = false;
};

inline WORD Cut16(int32_t v)
{
    return static_cast<WORD>(v);
}

// What a grey mode of `depth` adds to a record: black and white at depth 1
// (its dither as an option); greyscale at depth 8, or at any other depth
// with `everyDepthIsGrey` (the feeder's rule), with the grey channels, and
// the mode becomes the grey mode that describes the source.
template <class Record>
void TakeGreyMode(Record& r, uint32_t depth, int32_t dither, const _QVL_Sequence<uint32_t>& channels,
                  const ModeLimits& limits, ModeLimits& grey, bool everyDepthIsGrey)
{
    if (depth == kBwDepth) {
        r.dwScanModesSupported |= T_BW;
        if (dither == 1) r.dwScanOptionsSupported |= BW_DITHER;
    } else if (depth == kGreyDepth || everyDepthIsGrey) {
        r.dwScanModesSupported |= T_GREYSCALE;
        r.wGreyChannelsSupported = GreyChannels(channels);
        grey = limits;
    }
}

// The paper path: flatbed when any source is a platen, else scroll-fed when
// any is a feeder; otherwise the record keeps the one it has.
template <class Sources>
void SetPaperPath(SCANNER_CAPABILITIES& s, const Sources& sources)
{
    bool platen = false;
    bool feeder = false;
    for (uint32_t i = 0; i < sources.length(); ++i) {
        platen = platen || sources[i].inputSourceType() == kPlaten;
        feeder = feeder || sources[i].inputSourceType() == kAdf;
    }
    if (platen) s.wPaperPath = T_PATH_FLATBED;
    else if (feeder) s.wPaperPath = T_PATH_SCROLL;
}

// A source's window in a record's four sizes, in the toolkit's units.
template <class Record>
void SetWindow(Record& r, int32_t xStart, int32_t xExtent, int32_t yStart, int32_t yExtent, int32_t pixelUnits)
{
    r.dwMinimumHeight = ToolkitUnits(yStart, pixelUnits);
    r.dwMaximumHeight = ToolkitUnits(yExtent, pixelUnits);
    r.dwMinimumWidth = ToolkitUnits(xStart, pixelUnits);
    r.dwMaximumWidth = ToolkitUnits(xExtent, pixelUnits);
}

// The mode that describes a source, by the scan modes set: colour first,
// then grey; null when neither is set. The chosen mode's preview adds
// PREVIEW to `options`. The platen's and the feeder's translations of both
// generations choose through this one rule.
inline const ModeLimits* ChooseDescribingMode(DWORD scanModes, const ColourChoice& colour, const ModeLimits& grey,
                                              DWORD& options)
{
    const ModeLimits* chosen = nullptr;
    if (scanModes & T_COLOR) chosen = &colour.chosen();
    else if (scanModes & T_GREYSCALE) chosen = &grey;
    if (chosen != nullptr && chosen->preview == 1) options |= PREVIEW;
    return chosen;
}

// The scanner's resolutions from the describing mode; its optical
// resolution is the larger maximum.
inline void SetScannerResolutions(SCANNER_CAPABILITIES& s, const ModeLimits& chosen)
{
    s.wMaximumXResolution = Cut16(chosen.maximumX);
    s.wMaximumYResolution = Cut16(chosen.maximumY);
    s.wMinimumResolution = Cut16(chosen.minimumX);
    s.wOpticalResolution = std::max(s.wMaximumXResolution, s.wMaximumYResolution);
}

// The compression a source offers, gathered in three passes over its modes:
// 24-bit sRGB, then 24-bit sYCC, then 8-bit grey. sRGB's last JPEG mode
// gives the quality levels; otherwise the first JPEG mode of a later pass.
class CompressionOffer {
public:
    static constexpr uint32_t kPassCount = 3;

    explicit CompressionOffer(COMPRESSION_CAPABILITIES& caps) : caps_(caps)
    {
        caps_.dwCompressionLongevity = 1;
        caps_.dwCompressionOptions = COMPRESSION_OPTION_JPEG_LEVEL;
    }
    // Whether pass `pass` reads the compression types of such a mode.
    static bool Treats(uint32_t pass, uint32_t type, uint32_t depth)
    {
        constexpr struct {
            uint32_t type;
            uint32_t depth;
        } kPasses[kPassCount] = {{kSrgb, kDescribingColourDepth}, {kSycc, kDescribingColourDepth}, {kGrey, kGreyDepth}};
        return pass < kPassCount && kPasses[pass].type == type && kPasses[pass].depth == depth;
    }
    // One compression type of a mode that pass `pass` treats.
    void Take(uint32_t pass, uint32_t code, int32_t qMin, int32_t qMax)
    {
        if (code == kCompressionJpeg) {
            if (pass == 0 || !jpeg_) {
                caps_.dwTypesOfCompression |= COMPRESSION_JPEG;
                caps_.dwJPEGLevelMinimum = static_cast<DWORD>(qMin);
                caps_.dwJPEGLevelMaximum = static_cast<DWORD>(qMax);
            }
            jpeg_ = true;
            if (pass == kPassCount - 1) greyJpeg_ = true;
        } else if (code == kCompressionNone) {
            if (pass == 0 || !none_) caps_.dwTypesOfCompression |= COMPRESSION_NONE;
            none_ = true;
        }
    }
    // The default and the exclusions, once every pass ran.
    void Finish()
    {
        if (jpeg_) caps_.dwDefaultCompressionType = COMPRESSION_JPEG;
        if (!greyJpeg_) caps_.dwExcludeGreyscaleCompressionTypes |= COMPRESSION_JPEG;
        caps_.dwExcludeBWCompressionTypes |= COMPRESSION_JPEG;
    }

private:
    COMPRESSION_CAPABILITIES& caps_;
    bool jpeg_ = false;
    bool none_ = false;
    bool greyJpeg_ = false;
};

}  // namespace capability
