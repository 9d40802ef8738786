/*
 * Feeds built first-generation answers to ConvertCapabilitiesTicket and checks the records it
 * fills for the scanner, the feeder, the film adapter and compression. An answer is a list of
 * sources, each with its modes and, where it matters, its extents; the results are read back
 * through the client's record pointers. The fixture gives each test its own client, because fields
 * set before a call are part of what is tested. The status is asserted before the fields of a
 * successful translation, so a refused answer stops the test at its cause.
 */
#include <gtest/gtest.h>

#include "tests/scanclient/capability_builders.h"

namespace {

using namespace scan_test;
using Translation1 = FreshClient;
using L = std::vector<int>;

TEST_F(Translation1, PlatenAndFeederWithoutAnAdapter)
{
    // 600 by 600 differs from the platen's mode, so a 600 in the feeder records can only have come
    // from the feeder's own mode.
    Source feeder{kAdf, {sycc24(600, 600)}};
    feeder.scrollFed = 1;
    feeder.detectEnd = 1;
    // The adapter flags are set beforehand because a flag that was already 0 would pass whether or
    // not the translation cleared it.
    c.pd_pQPXCap->byHasQPX = 1;
    c.pd_pQPX3Cap->byHasQPX = 1;
    ASSERT_EQ(c.ConvertCapabilitiesTicket(answer<ScanCapabilities>({{kPlaten, {sycc24(), grey8()}}, feeder})),
              NEMBRO_SUCCESS);
    EXPECT_EQ(c.pd_pQPXCap->byHasQPX, 0);
    EXPECT_EQ(c.pd_pQPX3Cap->byHasQPX, 0);
    EXPECT_TRUE(zeroed(*c.pd_pTemplateCap[0]) && zeroed(*c.pd_pMediaCap[1]));
    EXPECT_EQ(c.pd_pADFCap->byHasADF, 1);
    for (WORD type : {c.pd_pADFCap->wADFType, c.pd_pADF2Cap->wADFType, c.pd_pADF3Cap->wADFType})
        EXPECT_EQ(type, ADF_TYPE_SCROLL);
    EXPECT_EQ(c.pd_pADF2Cap->byADFCanDetectEndOfPage, 1);
    EXPECT_EQ(c.pd_pADF3Cap->byADFCanDetectEndOfPage, 1);
    EXPECT_EQ(c.pd_pADF3Cap->wMaximumXResolution, 600);
    EXPECT_EQ(c.pd_pScannerCap->wPaperPath, T_PATH_FLATBED);
    // The feeder's chosen mode gives its preview, as the platen's does.
    for (DWORD options : {c.pd_pADFCap->dwScanOptionsSupported, c.pd_pADF2Cap->dwScanOptionsSupported,
                          c.pd_pADF3Cap->dwScanOptionsSupported})
        EXPECT_TRUE(options & PREVIEW);
}

TEST_F(Translation1, ResolutionsFromTheRangesOfTheChosenMode)
{
    // The two maxima differ so that X and Y cannot be confused. The optical resolution is the
    // larger of them, 2400, and the grey channel code 5 comes out as NTSC.
    ASSERT_EQ(c.ConvertCapabilitiesTicket(answer<ScanCapabilities>({{kPlaten, {sycc24(1200, 2400), grey8({5})}}})),
              NEMBRO_SUCCESS);
    const SCANNER_CAPABILITIES& s = *c.pd_pScannerCap;
    EXPECT_EQ(s.wMinimumResolution, 75);
    EXPECT_EQ(s.wMaximumXResolution, 1200);
    EXPECT_EQ(s.wMaximumYResolution, 2400);
    EXPECT_EQ(s.wOpticalResolution, 2400);
    EXPECT_EQ(s.dwMaximumWidth, 2550u);
    EXPECT_EQ(s.wGreyChannelsSupported, GREY_CHANNEL_NTSC);
    EXPECT_EQ(s.dwScanOptionsSupported, PIXEL_COORDINATES | PREVIEW);
}

TEST_F(Translation1, GreyDepthsAreListedWithoutExchange)
{
    ASSERT_EQ(c.ConvertCapabilitiesTicket(
                  answer<ScanCapabilities>({{kPlaten, {grey8({5}), greyDepth(16), greyDepth(1), greyDepth(8)}}})),
              NEMBRO_SUCCESS);
    // Depths stay in the order of the modes, and the second 8 adds nothing. The second-generation
    // translation turns the same 8, 16, 1 into 8, 1, 16.
    EXPECT_EQ(list(c.pd_pScannerCap->byGreyBitsPerChannel), (L{8, 16, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(c.pd_pScannerCap->dwScanModesSupported, T_GREYSCALE | T_BW);
}

TEST_F(Translation1, FeederOnlyDeviceAndDuplexSide)
{
    // Without a platen the feeder fills the scanner record too. Its width is 2549 + 1 = 2550 at
    // 300 to the inch, which is 2550 x 300 / 600 = 1275 in the client's units. The duplex width is
    // not scaled and stays 2550.
    Source duplex{kDuplex, {sycc24()}, 0, 2549, 0, 4199};
    ASSERT_EQ(c.ConvertCapabilitiesTicket(answer<ScanCapabilities>({{kAdf, {sycc24(600, 600)}, 0, 2549, 0, 4199}, duplex})),
              NEMBRO_SUCCESS);
    EXPECT_EQ(c.pd_pScannerCap->wPaperPath, T_PATH_SCROLL);
    EXPECT_EQ(c.pd_pScannerCap->dwMaximumWidth, 1275u);
    EXPECT_EQ(c.pd_pADFCap->dwMaximumWidth, 1275u);
    EXPECT_EQ(c.pd_pADF2Cap->dwADFOptionsSupported, DUPLEX | MULTIPAGE_FLOW | FLIP_DUPLEX_PAGE_DATA);
    EXPECT_EQ(c.pd_pADF3Cap->dwDuplexMaximumWidth, 2550u);
}

TEST_F(Translation1, FailedStepsStillClearTheAdapter)
{
    c.pd_pQPXCap->byHasQPX = 1;
    c.pd_pQPX3Cap->byHasQPX = 1;
    // A platen with only a one-bit mode offers nothing to take resolutions from, so the call
    // fails, yet the adapter flags are still cleared.
    EXPECT_EQ(c.ConvertCapabilitiesTicket(answer<ScanCapabilities>({{kPlaten, {greyDepth(1)}}})),
              SCAN_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(c.pd_pQPXCap->byHasQPX, 0);
    EXPECT_EQ(c.pd_pQPX3Cap->byHasQPX, 0);

    // A second client is needed because the flags of the first are already 0. The model is checked
    // before the adapter is cleared, so here the flag keeps its 1.
    Fresh nilModel;
    nilModel.c.pd_pQPXCap->byHasQPX = 1;
    EXPECT_EQ(nilModel.c.ConvertCapabilitiesTicket(answer<ScanCapabilities>({{kPlaten, {sycc24()}}}, 2, nullptr)),
              SCAN_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(nilModel.c.pd_pQPXCap->byHasQPX, 1) << "a nil model changes nothing";
}

TEST_F(Translation1, CompressionLevelsFromTheQualityRange)
{
    // Only grey offers JPEG, so the levels 3 and 30 must come from its quality range, and
    // greyscale has no compression type to exclude.
    Mode grey = grey8({5});
    grey.compression = {kJpeg};
    grey.qMin = 3;
    grey.qMax = 30;
    ASSERT_EQ(c.ConvertCapabilitiesTicket(answer<ScanCapabilities>({{kPlaten, {sycc24(), grey}}})), NEMBRO_SUCCESS);
    EXPECT_EQ(c.pd_pCompressionCap->dwTypesOfCompression, COMPRESSION_NONE | COMPRESSION_JPEG);
    EXPECT_EQ(c.pd_pCompressionCap->dwJPEGLevelMinimum, 3u);
    EXPECT_EQ(c.pd_pCompressionCap->dwJPEGLevelMaximum, 30u);
    EXPECT_EQ(c.pd_pCompressionCap->dwExcludeGreyscaleCompressionTypes, 0u);
}

}  // namespace
