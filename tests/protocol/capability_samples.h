// Filled capability answers of both generations, each member holding a value
// of its own, and the first-generation twin of a second-generation answer:
// the same values with the ranges, windows and feeder properties nested as
// the Scan file nests them.
#pragma once

#include <cstdint>

#include "protocol/scan/scan_capabilities.h"
#include "protocol/scan2/scan_capabilities2.h"
#include "protocol/scan2/scan_capabilities2x.h"

namespace protocol_test {

// Only the type is the caller's choice. The CapabilityRecords tests spell out the other values
// octet by octet, 60 octets in all, so a change here has to be made there too.
inline ColorMode2 filledColorMode2(uint32_t type)
{
    ColorMode2 m;
    m.colorModeType(type);
    m.previewSupported(1);
    m.rgbPixelOrder(0);
    m.greyChannels().append(1);
    m.greyChannels().append(5);
    m.bwDither(1);
    m.bitDepth(24);
    m.minimumXResolution(75);
    m.maximumXResolution(2400);
    // Negative, so that the sign is tested as well: it travels as 0xFFFFFF9C.
    m.minimumYResolution(-100);
    m.maximumYResolution(4800);
    m.compressionTypes().append(2);
    m.minCompressionQFactor(10);
    m.maxCompressionQFactor(95);
    return m;
}

// The two modes differ only in their type, 1 and then 6. Tests index them and append a third, so
// their number and order matter.
inline InputSource2 filledInputSource2(uint32_t type)
{
    InputSource2 s;
    s.xStart(-2);
    s.xExtent(5100);
    s.yStart(3);
    s.yExtent(7014);
    s.online(1);
    s.inputSourceType(type);
    s.colorModes().append(filledColorMode2(1));
    s.colorModes().append(filledColorMode2(6));
    s.adfReverseOrder(1);
    // A 0 between two flags set to 1, so that swapping it with either neighbour changes the
    // octets.
    s.detectEndOfPage(0);
    s.scrollFed(1);
    s.duplexOutputOrientations().append(3);
    return s;
}

inline ScanCapabilities2 filledScanCapabilities2()
{
    ScanCapabilities2 c;
    c.modelId(_Nembro_String("Model 9 scanner"));
    c.inputSources().append(filledInputSource2(3));
    c.inputSources().append(filledInputSource2(1));
    c.coordinates(2);
    c.maxFrontPanelEntries(12);
    c.scanVendor(0xBEEF);
    return c;
}

// The bounds are stored as given; nothing checks that the minimum is not above the maximum.
inline RangeValue rangeOf(int32_t minimum, int32_t maximum)
{
    RangeValue r;
    r.minimum(minimum);
    r.maximum(maximum);
    return r;
}

// The three pairs of flat bounds become nested ranges, for a filled mode 75 to 2400, -100 to 4800
// and 10 to 95. The grey channels and compression types are assigned as whole sequences.
inline ColorMode twinOf(const ColorMode2& m)
{
    ColorMode t;
    t.colorModeType(m.colorModeType());
    t.previewSupported(m.previewSupported());
    t.rgbPixelOrder(m.rgbPixelOrder());
    t.greyChannels(m.greyChannels());
    t.bwDither(m.bwDither());
    t.bitDepth(m.bitDepth());
    t.xResolution(rangeOf(m.minimumXResolution(), m.maximumXResolution()));
    t.yResolution(rangeOf(m.minimumYResolution(), m.maximumYResolution()));
    t.compressionTypes(m.compressionTypes());
    t.compressionQFactor(rangeOf(m.minCompressionQFactor(), m.maxCompressionQFactor()));
    return t;
}

inline InputSource twinOf(const InputSource2& s)
{
    InputSource t;
    t.cleanWindow().xStart(s.xStart());
    t.cleanWindow().xExtent(s.xExtent());
    t.cleanWindow().yStart(s.yStart());
    t.cleanWindow().yExtent(s.yExtent());
    t.online(s.online());
    t.inputSourceType(s.inputSourceType());
    // The two generations have different mode types, so each mode is converted by the overload
    // above and appended in order; assigning the sequence whole would not do.
    for (uint32_t i = 0; i < s.colorModes().length(); ++i) t.colorModes().append(twinOf(s.colorModes()[i]));
    t.adfProperties().adfReverseOrder(s.adfReverseOrder());
    t.adfProperties().detectEndOfPage(s.detectEndOfPage());
    t.adfProperties().scrollFed(s.scrollFed());
    t.adfProperties().duplexOutputOrientations(s.duplexOutputOrientations());
    return t;
}

// Converts from the top down: each source goes through its own twinOf, which converts its modes in
// turn. A member added to the second generation must be carried over here, or the two answers stop
// matching on the wire.
inline ScanCapabilities twinOf(const ScanCapabilities2& c)
{
    ScanCapabilities t;
    t.modelId(c.modelId());
    for (uint32_t i = 0; i < c.inputSources().length(); ++i) t.inputSources().append(twinOf(c.inputSources()[i]));
    t.coordinates(c.coordinates());
    t.maxFrontPanelEntries(c.maxFrontPanelEntries());
    t.scanVendor(c.scanVendor());
    return t;
}

// Bit depth 24 and NumCCD 3 are fixed. As an example, arguments 6, 75, 2400 and -2 travel as 6,
// 24, 75, 2400, 3, -2.
inline Quantization quantization(uint32_t colorModeType, int32_t minimum, int32_t maximum, int32_t multiplier)
{
    Quantization q;
    q.colorModeType(colorModeType);
    q.bitDepth(24);
    q.minQuantRes(minimum);
    q.maxQuantRes(maximum);
    q.NumCCD(3);
    q.Multiplier(multiplier);
    return q;
}

// Two unlike sources: the first has two quantization entries and a negative xMagCorrect, the
// second has no entries and its needsQuantization is 0.
inline ScanCapabilities2x filledScanCapabilities2x()
{
    ScanCapabilities2x c;
    c.modelId(_Nembro_String("Model 9"));
    c.mayNeedRealignment(2);
    InputSource2x platen;
    platen.needsQuantization(1);
    platen.inputSourceType(3);
    platen.quantization().append(quantization(1, 75, 1200, 1));
    // Minimum and maximum are equal here, a range holding a single resolution.
    platen.quantization().append(quantization(6, 2400, 2400, 2));
    platen.xMagCorrect(-7);
    c.inputSources().append(platen);
    InputSource2x feeder;
    feeder.needsQuantization(0);
    feeder.inputSourceType(1);
    feeder.xMagCorrect(4);
    c.inputSources().append(feeder);
    return c;
}

}  // namespace protocol_test
