/*
 * Converts hand-built second-generation capability answers and checks the adapter records that
 * come out: one template and one media record per slot, film in slot 0 and slide in slot 1, and
 * the summary records over both. Each test builds its sources from modes, passes them through
 * ConvertCapabilitiesTicket2 once per client and reads the client's records directly. The cases
 * cover limits, options, the order of sources and a conversion that stops halfway.
 */
#include <gtest/gtest.h>

#include "tests/scanclient/capability_builders.h"

namespace {

using namespace scan_test;
using Adapter = FreshClient;
using L = std::vector<int>;

// The ends are inclusive: 0 to 1799 is 1800 positions, for which the template test expects a width
// of 900, and 5400 positions give a height of 2700.
Source film(std::vector<Mode> modes)
{
    return {kFilm, std::move(modes), 0, 1799, 0, 5399};
}
Source slide(std::vector<Mode> modes)
{
    return {kSlide, std::move(modes), 0, 1199, 0, 1199};
}
// Uses one resolution range for both axes and a fixed depth of 24 bits.
Mode colour(uint32_t type, int32_t minX, int32_t maxX, int32_t dither = 0)
{
    Mode m{type, 24, minX, maxX, minX, maxX};
    m.dither = dither;
    return m;
}

TEST_F(Adapter, DeviceWithoutAdapterSources)
{
    // Set beforehand so that the 0 expected below proves the conversion clears the flag, and does
    // not merely leave a zeroed record alone.
    c.pd_pQPXCap->byHasQPX = 1;
    ASSERT_EQ(c.ConvertCapabilitiesTicket2(answer<ScanCapabilities2>({{kPlaten, {sycc24()}}})), NEMBRO_SUCCESS);
    EXPECT_EQ(c.pd_pQPXCap->byHasQPX, 0);
    EXPECT_EQ(c.pd_pQPX3Cap->byHasQPX, 0);
    for (uint32_t i = 0; i < 2; ++i) EXPECT_TRUE(zeroed(*c.pd_pTemplateCap[i]) && zeroed(*c.pd_pMediaCap[i]));
}

TEST_F(Adapter, FilmAndSlideTemplates)
{
    ASSERT_EQ(c.ConvertCapabilitiesTicket2(answer<ScanCapabilities2>(
                  {{kPlaten, {sycc24()}}, film({colour(kSycc, 150, 4800)}), slide({colour(kSycc, 150, 4800)})})),
              NEMBRO_SUCCESS);
    const TEMPLATE_CAPABILITIES& strip = *c.pd_pTemplateCap[0];
    const TEMPLATE_CAPABILITIES& mounted = *c.pd_pTemplateCap[1];
    EXPECT_EQ(strip.wTemplateType, TEMPLATE_STRIP);
    EXPECT_EQ(strip.byDefaultMediaType, MEDIA_TYPE_NEGATIVE);
    EXPECT_EQ(strip.dwMaximumWidth, 900u);
    EXPECT_EQ(strip.dwMaximumHeight, 2700u);
    EXPECT_EQ(mounted.wTemplateType, TEMPLATE_MOUNTED);
    EXPECT_EQ(mounted.byDefaultMediaType, MEDIA_TYPE_POSITIVE);
    EXPECT_EQ(mounted.dwMaximumWidth, 600u);
    const QPX_CAPABILITIES& q = *c.pd_pQPXCap;
    EXPECT_EQ(q.byHasQPX, 1);
    // The summary spans both sources: its maxima equal those of the film strip, its minima those
    // of the mounted slide.
    EXPECT_EQ(q.dwMaximumWidth, 900u);
    EXPECT_EQ(q.dwMaximumHeight, 2700u);
    EXPECT_EQ(q.dwMinimumWidth, mounted.dwMinimumWidth);
    EXPECT_EQ(q.dwMinimumHeight, mounted.dwMinimumHeight);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(q.byModelNumber)), "Model FB-7");
    EXPECT_EQ(c.pd_pQPX3Cap->wNumTemplates, 2);
    EXPECT_EQ(c.pd_pQPX3Cap->byCanDetectTemplate, 1);
    EXPECT_EQ(c.pd_pMediaCap[0]->wMaximumXResolution, 4800);
    EXPECT_EQ(c.pd_pMediaCap[0]->dwGammaEntriesPerChannel, 256u);
}

TEST_F(Adapter, HighestColourModeWinsAndInfraredSpreads)
{
    // The dither flag is on the 2400 mode only, which loses to the 4800 ones. Infrared must still
    // reach the medium and the summary.
    ASSERT_EQ(c.ConvertCapabilitiesTicket2(answer<ScanCapabilities2>(
                  {film({colour(kSycc, 150, 2400, 1), colour(kSrgb, 150, 4800), colour(kRgb, 150, 4800)})})),
              NEMBRO_SUCCESS);
    const MEDIA_CAPABILITIES& m = *c.pd_pMediaCap[0];
    EXPECT_EQ(m.wMaximumXResolution, 4800) << "the first of equal maxima stays";
    EXPECT_TRUE(m.dwScanOptionsSupported & IR);
    EXPECT_TRUE(c.pd_pQPXCap->dwScanOptionsSupported & IR);
    // 24 bits over three channels is 8 per channel, and three modes of that depth leave a single
    // entry.
    EXPECT_EQ(list(m.byColorBitsPerChannel), (L{8, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(list(c.pd_pQPXCap->byColorBitsPerChannel), (L{8, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Adapter, LimitsAndTheRaisedMinimum)
{
    struct Case {
        const char* name;
        Source source;
        int index;
        WORD minimum;
        WORD maximumX;
        DWORD modes;
    };
    // For slides a minimum of 100 is expected to come out as 300, while 600 passes unchanged. The
    // index picks the slot to look at, 0 for film and 1 for slide.
    const Case cases[] = {
        {"a slide's only colour mode from 100 dpi", slide({colour(kSycc, 100, 2400)}), 1, 300, 2400, T_COLOR},
        {"a minimum above 300 stays", slide({colour(kSycc, 600, 2400)}), 1, 600, 2400, T_COLOR},
        {"grey alone gives the limits", film({{kGrey, 8, 400, 3200, 400, 3200}}), 0, 400, 3200, T_GREYSCALE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new client per case, since modes and limits left by the previous case would blur the
        // next one.
        Fresh f;
        ASSERT_EQ(f.c.ConvertCapabilitiesTicket2(answer<ScanCapabilities2>({k.source})), NEMBRO_SUCCESS);
        EXPECT_EQ(f.c.pd_pMediaCap[k.index]->wMinimumResolution, k.minimum);
        EXPECT_EQ(f.c.pd_pQPXCap->wMinimumResolution, k.minimum);
        EXPECT_EQ(f.c.pd_pMediaCap[k.index]->wMaximumXResolution, k.maximumX);
        EXPECT_EQ(f.c.pd_pMediaCap[k.index]->dwScanModesSupported, k.modes);
        EXPECT_EQ(f.c.pd_pQPXCap->wOpticalResolution, k.maximumX);
    }
}

TEST_F(Adapter, OptionsDescribeTheLastSourceAndModesTheUnion)
{
    // Grey with a depth of 1 counts as black and white, so its dither flag shows up as BW_DITHER;
    // on a colour mode the same flag shows up as IR.
    Mode bw = greyDepth(1);
    bw.dither = 1;
    bw.preview = 0;
    Mode filmColour = colour(kSycc, 150, 2400, 1);
    filmColour.preview = 1;
    Mode slideGrey{kGrey, 8, 150, 2400, 150, 2400};
    slideGrey.preview = 0;
    slideGrey.greyChannels = {1};
    // The order matters: the slide comes last, so the summary shows its options and lacks the
    // film's IR and PREVIEW, while the modes add up over both sources.
    ASSERT_EQ(c.ConvertCapabilitiesTicket2(answer<ScanCapabilities2>({film({filmColour}), slide({slideGrey, bw})})),
              NEMBRO_SUCCESS);
    const QPX_CAPABILITIES& q = *c.pd_pQPXCap;
    EXPECT_EQ(q.dwScanOptionsSupported, PIXEL_COORDINATES | BW_DITHER);
    EXPECT_EQ(q.dwScanModesSupported, T_COLOR | T_GREYSCALE | T_BW);
    EXPECT_EQ(q.wGreyChannelsSupported, GREY_CHANNEL_RED);
    EXPECT_EQ(c.pd_pMediaCap[1]->dwScanModesSupported, T_COLOR | T_GREYSCALE | T_BW)
        << "the second medium carries the first's colour";
    EXPECT_EQ(c.pd_pMediaCap[0]->dwScanOptionsSupported, PIXEL_COORDINATES | IR | PREVIEW);
    // Depths are listed in the order of the modes, 8 and then 1, with zeros after them.
    EXPECT_EQ(list(c.pd_pMediaCap[1]->byGreyBitsPerChannel), (L{8, 1, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Adapter, SourceWithoutColourOrGreyFailsTheStep)
{
    // The film has only a one-bit mode, so it offers neither colour nor grey. The slide would
    // convert by itself, which is why its empty record shows that the loop stopped.
    EXPECT_EQ(c.ConvertCapabilitiesTicket2(answer<ScanCapabilities2>({film({greyDepth(1)}), slide({sycc24()})})),
              SCAN_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(c.pd_pTemplateCap[0]->wTemplateType, TEMPLATE_STRIP) << "written before the failure";
    EXPECT_TRUE(zeroed(*c.pd_pTemplateCap[1])) << "later sources are not converted";
}

}  // namespace
