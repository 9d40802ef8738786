// Hand-built capability answers of both generations, a source and a mode at
// a time with the defaults of a letter-size platen, and a client whose
// records are fresh as after connecting.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scanclient/nembro_scan.h"

namespace scan_test {

inline constexpr uint32_t kAdf = 1, kDuplex = 2, kPlaten = 3, kFilm = 4, kSlide = 5;
// Values for colorModeType. Black and white has no constant here: tests express it as kGrey with a
// depth of 1.
inline constexpr uint32_t kSrgb = 1, kRgb = 2, kSycc = 4, kGrey = 6, kS3L = 11;
inline constexpr uint32_t kNone = 1, kJpeg = 2;

// Describes one colour mode for both generations. Tests fill it by position, as in {kGrey, 8, 400,
// 3200, 400, 3200}, so a member inserted among the first six would silently shift their values;
// designated initialisers also depend on the declaration order.
struct Mode {
    uint32_t type;
    uint32_t depth;
    int32_t minX = 75;
    int32_t maxX = 1200;
    int32_t minY = 75;
    int32_t maxY = 2400;
    int32_t preview = 1;
    int32_t rgbOrder = 1;
    int32_t dither = 0;
    std::vector<uint32_t> greyChannels{};
    std::vector<uint32_t> compression{kNone};
    int32_t qMin = 1;
    int32_t qMax = 100;
};

// Describes one input source with its modes. The type and modes come first because tests give
// those by position and often leave the window and flags at their defaults.
struct Source {
    uint32_t type;
    std::vector<Mode> modes;
    int32_t xStart = 0;
    int32_t xExtent = 5099;
    int32_t yStart = 0;
    int32_t yExtent = 7019;
    int32_t online = 1;
    int32_t reverse = 0;
    int32_t detectEnd = 0;
    int32_t scrollFed = 0;
};

// Sets the length before writing, because elements can be assigned only once they exist. The
// assertion needs a void function and, on failure, leaves only this one; the caller runs on.
template <class T>
void fill(_QVL_Sequence<T>& seq, const std::vector<T>& values)
{
    ASSERT_TRUE(seq.length(static_cast<uint32_t>(values.size())));
    for (uint32_t i = 0; i < values.size(); ++i) seq[i] = values[i];
}

// Writes a mode into the second generation's flat members. The overload for ColorMode takes the
// same description, so one Mode can test both conversions.
inline void build(ColorMode2& m, const Mode& d)
{
    m.colorModeType(d.type);
    m.bitDepth(d.depth);
    m.minimumXResolution(d.minX);
    m.maximumXResolution(d.maxX);
    m.minimumYResolution(d.minY);
    m.maximumYResolution(d.maxY);
    m.previewSupported(d.preview);
    m.rgbPixelOrder(d.rgbOrder);
    m.bwDither(d.dither);
    fill(m.greyChannels(), d.greyChannels);
    fill(m.compressionTypes(), d.compression);
    m.minCompressionQFactor(d.qMin);
    m.maxCompressionQFactor(d.qMax);
}

// The first generation keeps each minimum and maximum pair in a nested range, which is filled in
// place through its accessor.
inline void build(ColorMode& m, const Mode& d)
{
    m.colorModeType(d.type);
    m.bitDepth(d.depth);
    m.xResolution().minimum(d.minX);
    m.xResolution().maximum(d.maxX);
    m.yResolution().minimum(d.minY);
    m.yResolution().maximum(d.maxY);
    m.previewSupported(d.preview);
    m.rgbPixelOrder(d.rgbOrder);
    m.bwDither(d.dither);
    fill(m.greyChannels(), d.greyChannels);
    fill(m.compressionTypes(), d.compression);
    m.compressionQFactor().minimum(d.qMin);
    m.compressionQFactor().maximum(d.qMax);
}

inline void build(InputSource2& s, const Source& d)
{
    s.inputSourceType(d.type);
    s.xStart(d.xStart);
    s.xExtent(d.xExtent);
    s.yStart(d.yStart);
    s.yExtent(d.yExtent);
    s.online(d.online);
    s.adfReverseOrder(d.reverse);
    s.detectEndOfPage(d.detectEnd);
    s.scrollFed(d.scrollFed);
    ASSERT_TRUE(s.colorModes().length(static_cast<uint32_t>(d.modes.size())));
    // The element's type selects the matching build overload, and the element is filled inside the
    // sequence without a temporary.
    for (uint32_t i = 0; i < d.modes.size(); ++i) build(s.colorModes()[i], d.modes[i]);
}

// Same description as for InputSource2, but the window goes into cleanWindow and the three feeder
// flags into adfProperties.
inline void build(InputSource& s, const Source& d)
{
    s.inputSourceType(d.type);
    s.cleanWindow().xStart(d.xStart);
    s.cleanWindow().xExtent(d.xExtent);
    s.cleanWindow().yStart(d.yStart);
    s.cleanWindow().yExtent(d.yExtent);
    s.online(d.online);
    s.adfProperties().adfReverseOrder(d.reverse);
    s.adfProperties().detectEndOfPage(d.detectEnd);
    s.adfProperties().scrollFed(d.scrollFed);
    ASSERT_TRUE(s.colorModes().length(static_cast<uint32_t>(d.modes.size())));
    for (uint32_t i = 0; i < d.modes.size(); ++i) build(s.colorModes()[i], d.modes[i]);
}

// A capability answer of either generation; a null model stays nil.
template <class Caps>
Caps answer(const std::vector<Source>& sources, uint32_t coordinates = 2, const char* model = "Model FB-7")
{
    Caps caps;
    if (model != nullptr) caps.modelId(_Nembro_String(model));
    caps.coordinates(coordinates);
    caps.maxFrontPanelEntries(8);
    caps.scanVendor(3);
    // EXPECT and not ASSERT, because ASSERT returns without a value and would not compile in a
    // function that returns the answer.
    EXPECT_TRUE(caps.inputSources().length(static_cast<uint32_t>(sources.size())));
    for (uint32_t i = 0; i < sources.size(); ++i) build(caps.inputSources()[i], sources[i]);
    return caps;
}

// Both axes start at 75; a test passes only the maxima it cares about.
inline Mode sycc24(int32_t maxX = 1200, int32_t maxY = 2400) { return {kSycc, 24, 75, maxX, 75, maxY}; }
inline Mode grey8(std::vector<uint32_t> channels = {3, 5}) { return {.type = kGrey, .depth = 8, .greyChannels = channels}; }
inline Mode greyDepth(uint32_t depth) { return {.type = kGrey, .depth = depth}; }

// A client as Connect leaves it before its exchange: every record there and
// zeroed, no device.
struct Fresh {
    // The client member is constructed before this body runs, so the body can attach records to
    // it. make_unique value-initialises each plain record, which gives the zeroes that the tests
    // compare against.
    Fresh()
    {
        c.pd_pScannerCap = std::make_unique<SCANNER_CAPABILITIES>();
        c.pd_pADFCap = std::make_unique<ADF_CAPABILITIES>();
        c.pd_pADF2Cap = std::make_unique<ADF2_CAPABILITIES>();
        c.pd_pADF3Cap = std::make_unique<ADF3_CAPABILITIES>();
        c.pd_pCompressionCap = std::make_unique<COMPRESSION_CAPABILITIES>();
        c.pd_pControlPanelCap = std::make_unique<CONTROL_PANEL_CAPABILITIES>();
        c.pd_pQPXCap = std::make_unique<QPX_CAPABILITIES>();
        c.pd_pQPX3Cap = std::make_unique<QPX3_CAPABILITIES>();
        // Every slot gets a record, since tests dereference slots whose source is absent to see
        // that they stayed zeroed.
        for (auto& t : c.pd_pTemplateCap) t = std::make_unique<TEMPLATE_CAPABILITIES>();
        for (auto& m : c.pd_pMediaCap) m = std::make_unique<MEDIA_CAPABILITIES>();
        for (auto& r : c.pd_pResCaps) r = std::make_unique<RES_CAPABILITIES>();
    }
    NembroScan c{"\\name:unused", 5};
};

// GoogleTest constructs a fixture object per test, so each test starts with its own client and
// zeroed records.
struct FreshClient : ::testing::Test, Fresh {};

// Taking the array by reference keeps its length in the type, which begin and end need. As ints,
// the entries print as numbers when a comparison fails.
inline std::vector<int> list(const BYTE (&l)[BITS_PER_CHANNEL_ENTRIES])
{
    return std::vector<int>(std::begin(l), std::end(l));
}

// Compares raw bytes, so one changed byte anywhere in the record is enough to fail. This suits
// plain records without pointers to owned data.
template <class T>
bool zeroed(const T& record)
{
    static const T zero{};
    return std::memcmp(&record, &zero, sizeof(T)) == 0;
}

}  // namespace scan_test
