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

}  // namespace capability
