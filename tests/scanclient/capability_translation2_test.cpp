/*
 * Translates built second-generation answers with ConvertCapabilitiesTicket2 and extended answers
 * with ConvertCapabilities2xTicket, then compares the client's records field by field. In the
 * first, the platen describes the scanner and a feeder fills three records of its own; with no
 * platen, the feeder describes the scanner and its records repeat those values. Mode bits and grey
 * depths stay in a client from one translation to the next, so the table tests build a new client
 * for each case. The extended tests use a fixture that marks four resolution records first, to
 * tell a filled record from an untouched one.
 */
#include <gtest/gtest.h>

#include "tests/scanclient/capability_builders.h"

namespace {

using namespace scan_test;
using Translation2 = FreshClient;
using L = std::vector<int>;

TEST_F(Translation2, PlatenWindowInTheToolkitsUnits)
{
    // The coordinate code in the answer picks the client's units, and the sizes are then expressed
    // in those units.
    struct Case {
        const char* name;
        uint32_t coordinates;
        int32_t unitsBefore;
        int32_t unitsAfter;
        DWORD maxWidth;
        DWORD maxHeight;
    };
    // The platen measures 5100 by 7020 at 300 to the inch. Each figure is multiplied by 300 and
    // divided by the new units, dropping the fraction: 5100 x 300 / 600 = 2550, while 5100 x 300 /
    // 2400 = 637.5 gives 637 and 7020 x 300 / 2400 = 877.5 gives 877.
    const Case cases[] = {
        {"1/600 inch", 2, 300, 600, 2550, 3510},
        {"1/300 inch", 1, 600, 300, 5100, 7020},
        {"1/2400 inch", 4, 300, 2400, 637, 877},
        {"an unknown code keeps the units", 7, 1200, 1200, 1275, 1755},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fresh f;
        // Units that differ from the expected ones show that a known code replaces them. Code 7
        // starts and ends at 1200, so there the sizes follow the units the client already had.
        f.c.pd_pixel_units = k.unitsBefore;
        ASSERT_EQ(f.c.ConvertCapabilitiesTicket2(answer<ScanCapabilities2>({{kPlaten, {sycc24()}}}, k.coordinates)),
                  NEMBRO_SUCCESS);
        EXPECT_EQ(f.c.pd_pixel_units, k.unitsAfter);
        EXPECT_EQ(f.c.pd_pScannerCap->dwMaximumWidth, k.maxWidth);
        EXPECT_EQ(f.c.pd_pScannerCap->dwMaximumHeight, k.maxHeight);
        // The smallest width is one device pixel put through the same integer division: 300 / 300
        // = 1, but 300 / 600, 300 / 1200 and 300 / 2400 all give 0.
        EXPECT_EQ(f.c.pd_pScannerCap->dwMinimumWidth, 300u / uint32_t(k.unitsAfter));
    }
}

TEST_F(Translation2, PlatenWithSyccAndGreyDescribesTheScanner)
{
    // Grey offers channel codes 3 and 5 together. Code 5 is NTSC and wins alone, so the other
    // channel must not appear in the record.
    ASSERT_EQ(c.ConvertCapabilitiesTicket2(answer<ScanCapabilities2>({{kPlaten, {sycc24(), grey8({3, 5})}}})),
              NEMBRO_SUCCESS);
    const SCANNER_CAPABILITIES& s = *c.pd_pScannerCap;
    // The name has ten characters in a sixteen-byte field, so a zero byte ends it and it can be
    // read as a C string. A name that fills the field has to be read with a length.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.byModelNumber)), "Model FB-7");
    EXPECT_EQ(s.dwScanModesSupported, T_COLOR | T_GREYSCALE);
    EXPECT_EQ(s.dwScanOptionsSupported, PIXEL_COORDINATES | PREVIEW);
    EXPECT_EQ(s.wGreyChannelsSupported, GREY_CHANNEL_NTSC);
    EXPECT_EQ(s.wOpticalResolution, 2400);
    EXPECT_EQ(s.wMaximumXResolution, 1200);
    EXPECT_EQ(s.wMaximumYResolution, 2400);
    EXPECT_EQ(s.wMinimumResolution, 75);
    // The colour list holds bits per channel: a 24-bit mode with three channels is entered as 8.
    EXPECT_EQ(list(s.byColorBitsPerChannel), (L{8, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(list(s.byGreyBitsPerChannel), (L{8, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s.wPaperPath, T_PATH_FLATBED);
    EXPECT_EQ(s.wRawPixelOrder, PIXEL_ORDER_RGB);
    EXPECT_EQ(s.dwGammaEntriesPerChannel, 256u);
    EXPECT_EQ(s.dwGammaMaxEntryValue, 255u);
    EXPECT_EQ(c.pd_scan_vendor, 3u);
    EXPECT_EQ(c.pd_pControlPanelCap->byHasControlPanel, 1);
    EXPECT_EQ(c.pd_pControlPanelCap->dwDestinationListEntries, 8u);
    EXPECT_EQ(c.pd_pControlPanelCap->dwSupportedCodePages[0], 1252u);
    EXPECT_EQ(c.pd_pADFCap->byHasADF, 0);
}

TEST_F(Translation2, GreyChannelRuleAndDepthLists)
{
    // The grey list has eight places. Unused ones are 0, and the expected values spell them out so
    // that a stray entry is noticed.
    struct Case {
        const char* name;
        std::vector<Mode> modes;
        WORD channels;
        L grey;
        DWORD modesSet;
    };
    // A new depth changes places at most once with the one before it. After 8 and 16, the 1 passes
    // 16 and stops, giving 8, 1, 16 where a full sort would give 1, 8, 16. Only seven places are
    // ever filled: 8 to 14 take them, 15 is dropped and the last place stays 0.
    const Case cases[] = {
        {"NTSC alone when offered", {sycc24(), grey8({1, 2, 3, 5})}, GREY_CHANNEL_NTSC, {8, 0, 0, 0, 0, 0, 0, 0},
         T_COLOR | T_GREYSCALE},
        {"red, blue and green without NTSC", {sycc24(), grey8({1, 2, 3})},
         GREY_CHANNEL_RED | GREY_CHANNEL_GREEN | GREY_CHANNEL_BLUE, {8, 0, 0, 0, 0, 0, 0, 0}, T_COLOR | T_GREYSCALE},
        {"8, 16, 1 exchange once", {grey8({5}), greyDepth(16), greyDepth(1)}, GREY_CHANNEL_NTSC,
         {8, 1, 16, 0, 0, 0, 0, 0}, T_GREYSCALE | T_BW},
        {"a full list takes nothing more",
         {grey8({5}), greyDepth(9), greyDepth(10), greyDepth(11), greyDepth(12), greyDepth(13), greyDepth(14),
          greyDepth(15)},
         GREY_CHANNEL_NTSC, {8, 9, 10, 11, 12, 13, 14, 0}, T_GREYSCALE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fresh f;
        ASSERT_EQ(f.c.ConvertCapabilitiesTicket2(answer<ScanCapabilities2>({{kPlaten, k.modes}})), NEMBRO_SUCCESS);
        EXPECT_EQ(f.c.pd_pScannerCap->wGreyChannelsSupported, k.channels);
        EXPECT_EQ(list(f.c.pd_pScannerCap->byGreyBitsPerChannel), k.grey);
        EXPECT_EQ(f.c.pd_pScannerCap->dwScanModesSupported, k.modesSet);
    }
}

TEST_F(Translation2, BlackAndWhiteDitherIsAnOptionNotAMode)
{
    // Dither belongs in the options word. The mode word gains T_BW for the one-bit depth and must
    // not gain T_COLOR_S3L because of the dither.
    Mode bw = greyDepth(1);
    bw.dither = 1;
    ASSERT_EQ(c.ConvertCapabilitiesTicket2(answer<ScanCapabilities2>({{kPlaten, {sycc24(), bw}}})), NEMBRO_SUCCESS);
    EXPECT_TRUE(c.pd_pScannerCap->dwScanOptionsSupported & BW_DITHER);
    EXPECT_FALSE(c.pd_pScannerCap->dwScanModesSupported & T_COLOR_S3L);
    EXPECT_TRUE(c.pd_pScannerCap->dwScanModesSupported & T_BW);
}

// A colour source without a 24-bit sYCC mode still reports the resolutions
// of the colour mode it has, so that its cache is valid.
TEST_F(Translation2, ColourSourceWithoutSyccTakesItsOtherColourMode)
{
    // The numbers after the depth are the X minimum and maximum, then the Y minimum and maximum,
    // so the record should show 600 across, 1200 down and a minimum of 100.
    Mode rgb{kSrgb, 24, 100, 600, 100, 1200};
    rgb.preview = 1;
    ASSERT_EQ(c.ConvertCapabilitiesTicket2(answer<ScanCapabilities2>({{kPlaten, {rgb}}})), NEMBRO_SUCCESS);
    EXPECT_EQ(c.pd_pScannerCap->wMaximumXResolution, 600);
    EXPECT_EQ(c.pd_pScannerCap->wMaximumYResolution, 1200);
    EXPECT_EQ(c.pd_pScannerCap->wMinimumResolution, 100);
    EXPECT_TRUE(c.pd_pScannerCap->dwScanOptionsSupported & PREVIEW);

    Fresh f;
    // sRGB is listed first here, so a maximum of 2400 shows that the mode is chosen by its type
    // and not by its place in the list.
    ASSERT_EQ(f.c.ConvertCapabilitiesTicket2(answer<ScanCapabilities2>({{kPlaten, {rgb, sycc24(2400, 4800)}}})),
              NEMBRO_SUCCESS);
    EXPECT_EQ(f.c.pd_pScannerCap->wMaximumXResolution, 2400) << "sYCC describes the source when it is there";
}

TEST_F(Translation2, FeederOnlyDeviceFillsTheScannerFromTheFeederAndCopiesIt)
{
    // The extents run from 0 to 2549, which is 2550 pixels at 300 to the inch and 2550 x 300 / 600
    // = 1275 in the client's units.
    Source feeder{kAdf, {sycc24(600, 600), grey8({5})}, 0, 2549, 0, 4199};
    feeder.detectEnd = 1;
    ASSERT_EQ(c.ConvertCapabilitiesTicket2(answer<ScanCapabilities2>({feeder})), NEMBRO_SUCCESS);
    const SCANNER_CAPABILITIES& s = *c.pd_pScannerCap;
    EXPECT_EQ(s.wPaperPath, T_PATH_SCROLL);
    EXPECT_EQ(s.dwMaximumWidth, 1275u);
    EXPECT_EQ(s.wMaximumXResolution, 600);
    // The three feeder records are different types, so the loop goes over pointers to their width
    // fields instead of the records.
    for (const auto* a : {&c.pd_pADF3Cap->dwMaximumWidth, &c.pd_pADF2Cap->dwMaximumWidth, &c.pd_pADFCap->dwMaximumWidth})
        EXPECT_EQ(*a, 1275u);
    EXPECT_EQ(c.pd_pADFCap->dwScanModesSupported, s.dwScanModesSupported);
    EXPECT_EQ(c.pd_pADF3Cap->dwScanOptionsSupported, s.dwScanOptionsSupported);
    EXPECT_EQ(c.pd_pADF2Cap->wMaximumXResolution, 600);
    EXPECT_EQ(list(c.pd_pADFCap->byGreyBitsPerChannel), list(s.byGreyBitsPerChannel));
    EXPECT_EQ(c.pd_pADF3Cap->byHasADF, 1);
    // No duplex source is in the answer, so multipage flow is the only feeder option.
    EXPECT_EQ(c.pd_pADF3Cap->dwADFOptionsSupported, MULTIPAGE_FLOW);
    EXPECT_EQ(c.pd_pADF2Cap->byADFCanDetectEndOfPage, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.pd_pADFCap->byModelNumber), 10), "Model FB-7");
}

TEST_F(Translation2, FeederBesidePlatenIsConvertedFromItsOwnModes)
{
    // The feeder's resolutions are well below the platen's, so values taken from the wrong source
    // would show. The optical resolution is the larger maximum, 600, and channel code 1 alone
    // gives red.
    Source feeder{kAdf, {{kSycc, 24, 100, 300, 100, 600}, greyDepth(1), grey8({1})}, 0, 2549, 0, 4199};
    feeder.scrollFed = 1;
    feeder.reverse = 1;
    ASSERT_EQ(c.ConvertCapabilitiesTicket2(answer<ScanCapabilities2>({{kPlaten, {sycc24()}}, feeder})),
              NEMBRO_SUCCESS);
    EXPECT_EQ(c.pd_pScannerCap->wPaperPath, T_PATH_FLATBED);
    EXPECT_EQ(c.pd_pScannerCap->wMaximumXResolution, 1200);
    for (WORD type : {c.pd_pADFCap->wADFType, c.pd_pADF2Cap->wADFType, c.pd_pADF3Cap->wADFType})
        EXPECT_EQ(type, ADF_TYPE_SCROLL);
    const ADF3_CAPABILITIES& a3 = *c.pd_pADF3Cap;
    EXPECT_EQ(a3.wMaximumXResolution, 300);
    EXPECT_EQ(a3.wMaximumYResolution, 600);
    EXPECT_EQ(a3.wOpticalResolution, 600);
    EXPECT_EQ(a3.wMinimumResolution, 100);
    EXPECT_EQ(a3.dwScanModesSupported, T_COLOR | T_BW | T_GREYSCALE);
    EXPECT_EQ(a3.wGreyChannelsSupported, GREY_CHANNEL_RED);
    EXPECT_EQ(a3.byADFReverseOrder, 1);
    // The one-bit mode comes before the eight-bit one, so the depths are already in rising order
    // and nothing changes places.
    EXPECT_EQ(list(a3.byGreyBitsPerChannel), (L{1, 8, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(c.pd_pADFCap->dwMaximumWidth, 1275u);
    EXPECT_EQ(c.pd_pADFCap->wMaximumYResolution, 600);
}

// The feeder's chosen mode gives its preview as the platen's does, to all
// three feeder records; a mode without preview gives none.
TEST_F(Translation2, TheFeedersChosenModeGivesItsPreview)
{
    for (int32_t preview : {1, 0}) {
        SCOPED_TRACE(preview);
        Mode mode = sycc24(300, 600);
        mode.preview = preview;
        ASSERT_EQ(c.ConvertCapabilitiesTicket2(answer<ScanCapabilities2>({{kPlaten, {sycc24()}}, {kAdf, {mode}}})),
                  NEMBRO_SUCCESS);
        for (DWORD options : {c.pd_pADFCap->dwScanOptionsSupported, c.pd_pADF2Cap->dwScanOptionsSupported,
                              c.pd_pADF3Cap->dwScanOptionsSupported})
            EXPECT_EQ(options & PREVIEW, preview == 1 ? DWORD{PREVIEW} : DWORD{0});
        // Both passes share one client. A PREVIEW bit left over from the first pass would make the
        // second fail, so the options of the three feeder records are cleared between them.
        c.pd_pADFCap->dwScanOptionsSupported = c.pd_pADF2Cap->dwScanOptionsSupported = 0;
        c.pd_pADF3Cap->dwScanOptionsSupported = 0;
    }
}

TEST_F(Translation2, OnlineDuplexSideAddsItsOptionsInTheDevicesUnits)
{
    // The duplex sizes are the extents plus one, without conversion to the client's units: 5099 +
    // 1 = 5100 and 7019 + 1 = 7020 for the maxima, 10 + 1 = 11 and 20 + 1 = 21 for the minima.
    // Minima other than 0 make the added one visible.
    Source duplex{kDuplex, {sycc24()}, 10, 5099, 20, 7019};
    ASSERT_EQ(c.ConvertCapabilitiesTicket2(
                  answer<ScanCapabilities2>({{kPlaten, {sycc24()}}, {kAdf, {sycc24()}}, duplex})),
              NEMBRO_SUCCESS);
    for (DWORD options : {c.pd_pADF2Cap->dwADFOptionsSupported, c.pd_pADF3Cap->dwADFOptionsSupported})
        EXPECT_EQ(options, DUPLEX | MULTIPAGE_FLOW | FLIP_DUPLEX_PAGE_DATA);
    EXPECT_EQ(c.pd_pADF3Cap->dwDuplexMaximumWidth, 5100u);
    EXPECT_EQ(c.pd_pADF2Cap->dwDuplexMinimumWidth, 11u);
    EXPECT_EQ(c.pd_pADF2Cap->dwDuplexMaximumHeight, 7020u);
    EXPECT_EQ(c.pd_pADF3Cap->dwDuplexMinimumHeight, 21u);

    Fresh offline;
    // An offline duplex side loses the duplex and flip options, but its sizes are still recorded.
    // The sizes alone therefore do not tell whether duplex can be used.
    duplex.online = 0;
    ASSERT_EQ(offline.c.ConvertCapabilitiesTicket2(
                  answer<ScanCapabilities2>({{kPlaten, {sycc24()}}, {kAdf, {sycc24()}}, duplex})),
              NEMBRO_SUCCESS);
    EXPECT_EQ(offline.c.pd_pADF3Cap->dwADFOptionsSupported, MULTIPAGE_FLOW);
    EXPECT_EQ(offline.c.pd_pADF3Cap->dwDuplexMaximumWidth, 5100u);
}

TEST_F(Translation2, CompressionFromTheModesThatOfferIt)
{
    // The two levels are the quality range of the one mode that was chosen for JPEG, not a range
    // merged from several modes.
    struct Case {
        const char* name;
        std::vector<Mode> modes;
        DWORD types;
        DWORD defaultType;
        DWORD levelMin;
        DWORD levelMax;
        DWORD excludeGrey;
    };
    // Each JPEG mode has its own quality range, 5 to 50, 10 to 90 or 20 to 80, so the levels in
    // the record tell which mode supplied them.
    Mode greyJpeg = grey8({5});
    greyJpeg.compression = {kJpeg};
    greyJpeg.qMin = 5;
    greyJpeg.qMax = 50;
    Mode syccJpeg = sycc24();
    syccJpeg.compression = {kNone, kJpeg};
    syccJpeg.qMin = 10;
    syccJpeg.qMax = 90;
    Mode srgbJpeg{kSrgb, 24};
    srgbJpeg.compression = {kJpeg};
    srgbJpeg.qMin = 20;
    srgbJpeg.qMax = 80;
    Mode syccPlain = sycc24();
    // The choice goes by type, sRGB before sYCC before grey, and the preferred mode is listed last
    // so that list order cannot explain the result. Greyscale excludes JPEG unless a grey mode
    // offers it, which is why the sRGB case, having no grey mode, expects the exclusion. Without
    // JPEG the default type and both levels are 0.
    const Case cases[] = {
        {"JPEG only in grey", {syccPlain, greyJpeg}, COMPRESSION_NONE | COMPRESSION_JPEG, COMPRESSION_JPEG, 5, 50, 0},
        {"sYCC before grey", {greyJpeg, syccJpeg}, COMPRESSION_NONE | COMPRESSION_JPEG, COMPRESSION_JPEG, 10, 90, 0},
        {"sRGB before sYCC", {syccJpeg, srgbJpeg}, COMPRESSION_NONE | COMPRESSION_JPEG, COMPRESSION_JPEG, 20, 80,
         COMPRESSION_JPEG},
        {"no JPEG at all", {syccPlain}, COMPRESSION_NONE, 0, 0, 0, COMPRESSION_JPEG},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fresh f;
        ASSERT_EQ(f.c.ConvertCapabilitiesTicket2(answer<ScanCapabilities2>({{kPlaten, k.modes}})), NEMBRO_SUCCESS);
        const COMPRESSION_CAPABILITIES& cc = *f.c.pd_pCompressionCap;
        EXPECT_EQ(cc.dwTypesOfCompression, k.types);
        EXPECT_EQ(cc.dwDefaultCompressionType, k.defaultType);
        EXPECT_EQ(cc.dwJPEGLevelMinimum, k.levelMin);
        EXPECT_EQ(cc.dwJPEGLevelMaximum, k.levelMax);
        EXPECT_EQ(cc.dwExcludeGreyscaleCompressionTypes, k.excludeGrey);
        // Black and white excludes JPEG in all four cases, whether or not a mode offers it.
        EXPECT_EQ(cc.dwExcludeBWCompressionTypes, COMPRESSION_JPEG);
        EXPECT_EQ(cc.dwCompressionLongevity, 1u);
        EXPECT_EQ(cc.dwCompressionOptions, 1u);
    }
}

TEST_F(Translation2, SecondTranslationKeepsTheBitsOfTheFirst)
{
    Mode bw = greyDepth(1);
    bw.dither = 1;
    ASSERT_EQ(c.ConvertCapabilitiesTicket2(answer<ScanCapabilities2>({{kPlaten, {sycc24(), grey8({1}), bw}}})),
              NEMBRO_SUCCESS);
    // The same client is used again on purpose. Colour and black and white are absent from this
    // answer, so their bits can only be left from the first one.
    ASSERT_EQ(c.ConvertCapabilitiesTicket2(answer<ScanCapabilities2>({{kPlaten, {grey8({5})}}})), NEMBRO_SUCCESS);
    const SCANNER_CAPABILITIES& s = *c.pd_pScannerCap;
    EXPECT_EQ(s.dwScanModesSupported, T_COLOR | T_GREYSCALE | T_BW);
    // The first answer listed 8 and then 1, which changed places. The 8 of the second answer is
    // already listed and adds nothing.
    EXPECT_EQ(list(s.byGreyBitsPerChannel), (L{1, 8, 0, 0, 0, 0, 0, 0}));
    // The standard step assigns the options: the dither of the first answer
    // is gone, while T_COLOR from it still picks the empty colour choice.
    EXPECT_EQ(s.dwScanOptionsSupported, PIXEL_COORDINATES);
    // The first answer had put 1200 here. The 0 shows that the resolutions are assigned again even
    // when the chosen mode is empty, and that this is not reported as a failure.
    EXPECT_EQ(s.wMaximumXResolution, 0);
}

TEST_F(Translation2, RefusedAnswersLeaveWhatTheRulesSay)
{
    // The model is checked before anything is written, so neither the scanner nor the control
    // panel record is touched.
    Fresh nilModel;
    EXPECT_EQ(nilModel.c.ConvertCapabilitiesTicket2(answer<ScanCapabilities2>({{kPlaten, {sycc24()}}}, 2, nullptr)),
              SCAN_STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(zeroed(*nilModel.c.pd_pScannerCap));
    EXPECT_TRUE(zeroed(*nilModel.c.pd_pControlPanelCap));

    Fresh noMode;
    // The sizes are written before a mode is looked for, so they survive the failure: 5100 x 300 /
    // 600 = 2550. The film source is there because it would set the adapter flag if the
    // translation went on that far.
    EXPECT_EQ(noMode.c.ConvertCapabilitiesTicket2(answer<ScanCapabilities2>({{kPlaten, {greyDepth(1)}}, {kFilm, {sycc24()}}})),
              SCAN_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(noMode.c.pd_pScannerCap->dwMaximumWidth, 2550u) << "the sizes stay";
    EXPECT_EQ(noMode.c.pd_pQPXCap->byHasQPX, 0) << "the later steps do not run";

    Fresh feederWithout;
    // The platen succeeds and the feeder fails. The feeder is marked as present before its mode is
    // looked for, so a caller that ignores the status would see a feeder with a resolution of 0.
    EXPECT_EQ(feederWithout.c.ConvertCapabilitiesTicket2(
                  answer<ScanCapabilities2>({{kPlaten, {sycc24()}}, {kAdf, {greyDepth(1)}}, {kFilm, {sycc24()}}})),
              SCAN_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(feederWithout.c.pd_pADF3Cap->byHasADF, 1);
    EXPECT_EQ(feederWithout.c.pd_pADF3Cap->wMaximumXResolution, 0);
    EXPECT_EQ(feederWithout.c.pd_pQPXCap->byHasQPX, 0);
}

TEST_F(Translation2, ModelNumberStaysInItsSixteenBytes)
{
    ASSERT_EQ(c.ConvertCapabilitiesTicket2(
                  answer<ScanCapabilities2>({{kPlaten, {sycc24()}}, {kAdf, {sycc24()}}}, 2, "ABCDEFGHIJKLMNOPQRSTUVWX")),
              NEMBRO_SUCCESS);
    // Sixteen letters fill the field and leave no room for a zero byte, so the length has to be
    // given. Without it the string would read on into the fields that follow.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.pd_pScannerCap->byModelNumber), 16), "ABCDEFGHIJKLMNOP");
    // The 24-letter name has eight letters too many, Q to X. A 0 here shows that they did not
    // spill into this field.
    EXPECT_EQ(c.pd_pScannerCap->wLampWarmupTime, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.pd_pADF3Cap->byModelNumber), 16), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(c.pd_pADF3Cap->gap17[0], 0);
    EXPECT_EQ(c.pd_pADF3Cap->wADFType, 0);
}

// ---- The extended answer's resolution lists

struct Extended : FreshClient {
    // Sets the legacy flag in all four records, so that a flag of 0 later means the translation
    // filled that record and a 1 means it left it alone. The records are indexed by scan method,
    // which is why each gets its own index as its method.
    Extended()
    {
        for (WORD i = 0; i < 4; ++i) {
            c.pd_pResCaps[i]->dwUseLegacyValues = 1;
            c.pd_pResCaps[i]->wScanMethod = i;
        }
    }
};

TEST_F(Extended, FeederEntriesBecomeContinuousAndDiscreteResolutions)
{
    // The last argument of an entry is its multiplier and decides the list: 1 makes a continuous
    // resolution, while 2 makes a discrete one that keeps the 2 as its multiplier. The single
    // range of an entry serves for both X and Y.
    ASSERT_EQ(c.ConvertCapabilities2xTicket(extendedAnswer(
                  {{kAdf, {entry(kSrgb, 24, 75, 1200, 3, 1), entry(kGrey, 8, 150, 600, 1, 2)}}})),
              NEMBRO_SUCCESS);
    const RES_CAPABILITIES& r = *c.pd_pResCaps[SCAN_METHOD_ADF];
    EXPECT_EQ(r.dwUseLegacyValues, 0u);
    ASSERT_EQ(r.wContinuousResolutionCount, 1);
    ASSERT_EQ(r.wDiscreteResolutionCount, 1);
    const CONTINUOUS_RESOLUTION2& cr = r.ContinuousResolutions[0];
    EXPECT_EQ(cr.dwScanModesSupported, T_COLOR);
    EXPECT_EQ(cr.wMinimumXResolution, 75);
    EXPECT_EQ(cr.wMinimumYResolution, 75);
    EXPECT_EQ(cr.wMaximumXResolution, 1200);
    EXPECT_EQ(cr.wMaximumYResolution, 1200);
    EXPECT_EQ(cr.byNumberOfCCDs, 3);
    EXPECT_EQ(cr.byNativeResolution, 1);
    EXPECT_EQ(cr.byXYMustBeEqual, 0);
    // This list takes the depth of the entry as it stands, 24, whereas the scanner record lists 8
    // per channel for a 24-bit mode.
    EXPECT_EQ(list(cr.byBitsPerChannel), (L{24, 0, 0, 0, 0, 0, 0, 0}));
    const DISCRETE_RESOLUTION2& dr = r.DiscreteResolutions[0];
    EXPECT_EQ(dr.dwScanModesSupported, T_GREYSCALE);
    EXPECT_EQ(dr.wMinimumXResolution, 150);
    EXPECT_EQ(dr.wMaximumYResolution, 600);
    EXPECT_EQ(dr.wMultiplier, 2);
    EXPECT_EQ(list(dr.byBitsPerChannel), (L{8, 0, 0, 0, 0, 0, 0, 0}));
    // The answer has no platen, so the flatbed record keeps the mark from the fixture.
    EXPECT_EQ(c.pd_pResCaps[SCAN_METHOD_FLATBED]->dwUseLegacyValues, 1u);
    EXPECT_EQ(r.dwXMagnification, 0u);
}

TEST_F(Extended, SourcesMapToTheirScanMethods)
{
    // The feeder and its duplex side share one record, and the duplex side comes later in the
    // answer. It starts the record over, so the two feeder entries are gone and only the one-bit
    // entry remains.
    ASSERT_EQ(c.ConvertCapabilities2xTicket(extendedAnswer({
                  {kAdf, {entry(kSrgb, 24, 75, 1200, 3, 1), entry(kSrgb, 48, 75, 600, 3, 1)}},
                  {kDuplex, {entry(kGrey, 1, 300, 300, 1, 1)}},
                  {kFilm, {entry(kS3L, 24, 150, 4800, 3, 1)}},
                  {kSlide, {entry(kGrey, 0, 150, 4800, 3, 4)}},
                  {kPlaten, {entry(kSycc, 24, 75, 1200, 3, 1), entry(kRgb, 24, 75, 1200, 3, 1)}},
              })),
              NEMBRO_SUCCESS);
    const RES_CAPABILITIES& adf = *c.pd_pResCaps[SCAN_METHOD_ADF];
    ASSERT_EQ(adf.wContinuousResolutionCount, 1) << "the duplex side starts the feeder's record over";
    EXPECT_EQ(adf.ContinuousResolutions[0].dwScanModesSupported, T_BW);
    EXPECT_EQ(c.pd_pResCaps[SCAN_METHOD_QPX_NEGATIVE]->ContinuousResolutions[0].dwScanModesSupported, T_COLOR_S3L);
    ASSERT_EQ(c.pd_pResCaps[SCAN_METHOD_QPX_POSITIVE]->wDiscreteResolutionCount, 1);
    // A grey entry with depth 0 matches no scan mode, yet it is still listed, with its mode bits
    // at 0. Its multiplier of 4 puts it among the discrete resolutions.
    EXPECT_EQ(c.pd_pResCaps[SCAN_METHOD_QPX_POSITIVE]->DiscreteResolutions[0].dwScanModesSupported, 0u);
    EXPECT_EQ(c.pd_pResCaps[SCAN_METHOD_FLATBED]->dwUseLegacyValues, 1u) << "sYCC and RGB entries add nothing";
    EXPECT_EQ(c.pd_pResCaps[SCAN_METHOD_FLATBED]->wContinuousResolutionCount, 0);
}

TEST_F(Extended, EntriesBeyondTheListsAreDropped)
{
    std::vector<Quantization> many;
    // The maximum counts up from 100, so each entry can be recognised in the list. The sRGB
    // entries have multiplier 1 and the grey ones 2, which overfills both lists in a single
    // answer.
    for (int i = 0; i < 40; ++i) many.push_back(entry(kSrgb, 24, 75, 100 + i, 3, 1));
    for (int i = 0; i < 40; ++i) many.push_back(entry(kGrey, 8, 75, 100 + i, 1, 2));
    // Kept for a byte comparison afterwards, to show that surplus platen entries do not end up in
    // the record of another scan method.
    const RES_CAPABILITIES before = *c.pd_pResCaps[SCAN_METHOD_QPX_POSITIVE];
    ASSERT_EQ(c.ConvertCapabilities2xTicket(extendedAnswer({{kPlaten, many}})), NEMBRO_SUCCESS);
    const RES_CAPABILITIES& r = *c.pd_pResCaps[SCAN_METHOD_FLATBED];
    EXPECT_EQ(r.wContinuousResolutionCount, MAX_CONTINUOUS_RESOLUTIONS);
    EXPECT_EQ(r.wDiscreteResolutionCount, MAX_DISCRETE_RESOLUTIONS);
    // Place 30 holds 100 + 30 = 130, so the first entries are kept and later ones do not overwrite
    // them. The grey entries are counted on their own: place 29 of their list holds 100 + 29 =
    // 129, whatever was dropped before them.
    EXPECT_EQ(r.ContinuousResolutions[30].wMaximumXResolution, 130);
    EXPECT_EQ(r.DiscreteResolutions[29].wMaximumXResolution, 129);
    EXPECT_EQ(std::memcmp(&before, c.pd_pResCaps[SCAN_METHOD_QPX_POSITIVE].get(), sizeof before), 0);
}

}  // namespace
