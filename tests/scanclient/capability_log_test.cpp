// The exact lines the translations write, with the conversions each text
// names (a %ld takes a long).
#include <gtest/gtest.h>

#include "tests/scanclient/capability_builders.h"
#include "tests/scanclient/client_log.h"

namespace {

using namespace scan_test;

// ClientLog comes first among the bases, so the log settings are written and the capture is in
// place before Fresh builds the client. With the bases exchanged, lines written while the client
// is built could be lost.
struct TranslationLog : ClientLog, Fresh {
    // Looks each text up anywhere in the captured output by exact equality. The order of the
    // lines, repeats and extra lines are therefore not checked, only that each expected line was
    // written at least once.
    void expectLines(const std::vector<std::string>& expected)
    {
        // EXPECT rather than ASSERT lets the loop go on after a miss, so one run reports all the
        // absent lines, each named by its own text.
        for (const std::string& line : expected) EXPECT_TRUE(logged(line)) << line;
    }
};

TEST_F(TranslationLog, SecondGenerationSteps)
{
    // Grey is the mode that offers JPEG here, as the second item of its list. That gives the line
    // with type 2 at ct 1, and later the exclusion of 0 for greyscale.
    Mode grey = grey8({5});
    grey.compression = {kNone, kJpeg};
    // The sources stand at indexes 0, 1 and 2, which the expected lines quote: the platen is
    // passed over by the feeder step as 0, the feeder is found at 1, and the film source is found
    // by the adapter step at 2.
    ASSERT_EQ(c.ConvertCapabilitiesTicket2(answer<ScanCapabilities2>(
                  {{kPlaten, {sycc24(), grey}}, {kAdf, {sycc24()}}, {kFilm, {{kSycc, 24, 150, 4800, 150, 4800}}}})),
              NEMBRO_SUCCESS);
    // Texts are compared byte for byte, with their trailing blanks, double spaces and missing
    // spaces such as "24cm 0". The compression figures follow from the two modes: 1 for none plus
    // 4 for JPEG gives 5, JPEG becomes the default as 4, and black and white excludes that same 4.
    expectLines({
        "NembroScan:ConvertCapTicket2: entry",
        "NembroScan:ConvertCapabilitiesTicket2: pd_scan_vendor 3",
        "NembroScan:FillOutControlPanelCaps: byHasControlPanel 1 dwDestinationListEntries 8",
        "NembroScan:ConvertCapabilitiesTicketStandard: entry, coordinates 2",
        "NembroScan:ConvertCapabilitiesTicketStandard: entry, pd_pixel_units 600",
        "NembroScan:ConvertCapTicketBase2: InputSource2 0 Type Platen",
        "NembroScan:ConvertCapabilitiesTicketBase2:xxxxprecolormode colorModeLen 2 ",
        "NembroScan:ConvertCapabilitiesTicketBase2:colorModeType 4 bitdepth 8",
        "NembroScan:ConvertCapabilitiesTicketBase2:colorModeType 6 bitdepth 8",
        "NembroScan:ConvertCapTicketBase2: Adding bitdepth [8]",
        "NembroScan:ConvertCapTicketBase2: ******* Gray db 0 bitDepthVal 8 ",
        "NembroScan:ConvertCapTicketBase2: input: is 0 dwScanOptionsSupported 3",
        "NembroScan::FillOutCompressionCaps2: inputSource.colorModes().length() 2",
        "NembroScan::FillOutCompressionCaps2: colorMode.Type()=4 (SRGB 1 sycc 4 grey 6) bitdepth 24 cm 0",
        "NembroScan::FillOutCompressionCaps2: colorMode.Type() 4 (srgb 1 SYCC 4 grey 6) bitdepth 24cm 0",
        "NembroScan::FillOutCompressionCaps2: colorMode.Type() 6 (srgb 1 sycc 4 GREY 6)  bitdepth 8cm 1",
        "NembroScan::FillOutCompressionCaps2: colorMode.compressionTypes()[ct] 2 (JPEG 2 none 1) ct 1",
        "NembroScan::<<LogCompressionCaps>>",
        "TypesOfCompression       : 5",
        "DefaultCompressionType   : 4",
        "MaxHWCompressionRes      : 0",
        "ExcludeBWCompressionTypes: 4",
        "NembroScan:ConvertCapTicketBase2: input: Platen/Scroll 0 dwTypesOfCompression 5 ExcludeGreyscale 0 ExcludeBW 4",
        "NembroScan:ConvertCapabilitiesTicketDuplex2: skip input source not duplex 1",
        "NembroScan:ConvertCapabilitiesTicketADF2: Skip: input source is not adf 0",
        "NembroScan:ConvertCapabilitiesTicketADF2: input source adf 1",
        "NembroScan:ConvertCapTicketQPX2: InputSource2 0 (Platen) inputSourceLen 3",
        "NembroScan:ConvertCapTicketQPX2: InputSource2 is:2 type:4(TMA_Film) ",
        "NembroScan:ConvertCapTicketQPX2: source 4 TMA_Base 4 TMA_type 0",
        "NembroScan:ConvertCapTicketQPX2: 1 color mode",
        "NembroScan:ConvertCapTicketQPX2: pQPX3Media Adding bitdepth [8]",
        "NembroScan:ConvertCapTicketQPX2: input: is 2 dwScanOptSupported 3 TMA_type 0",
        "NembroScan:ConvertCapTicketQPX2: input source 4  TMA_type 0",
    });
}

TEST_F(TranslationLog, ExtendedEntriesAndTheDroppedSurplus)
{
    // One entry more than the list holds: entries 0 to 30 fill its 31 places and entry 31 is the
    // one reported as dropped. The surplus is only logged, and the call still succeeds.
    std::vector<Quantization> many(32, entry(kSrgb, 24, 75, 1200, 3, 1));
    ASSERT_EQ(c.ConvertCapabilities2xTicket(extendedAnswer({{kSlide, many}})), NEMBRO_SUCCESS);
    expectLines({
        "NembroScan:ConvertCapabilities2xTicket: entry",
        "NembroScan:ConvertCapabilities2xTicket wScanMethod 2",
        "NembroScan:ConvertCap2xTicket: lQuantizationLen 32 ",
        "NembroScan:ConvertCap2xTicket: ColorMode 1 bitdepth 24, MinRes 75, NumCCD 3",
        "NembroScan:ConvertCap2xTicket: wScanMethod 2 list full at 31 entries, entry 31 dropped",
    });
}

TEST_F(TranslationLog, FirstGenerationSteps)
{
    // The second source has type 9 and no modes. Both the duplex and the feeder step pass it over
    // by its index, 1, and the translation succeeds without it.
    ASSERT_EQ(c.ConvertCapabilitiesTicket(answer<ScanCapabilities>({{kPlaten, {sycc24(), greyDepth(16)}}, {9, {}}})),
              NEMBRO_SUCCESS);
    expectLines({
        "NembroScan:ConvertCapTicket: entry",
        "NembroScan:ConvertCapabilitiesTicket: pd_scan_vendor 3",
        "NembroScan:ConvertCapabilitiesTicketBase: entry",
        "NembroScan:ConvertCapTicketBase: InputSource 0 Type Platen",
        "NembroScan:ConvertCapabilitiesTicketBase:colorMode 4 ",
        "NembroScan:ConvertCapTicketBase: Adding bitdepth [8]",
        "NembroScan:ConvertCapTicketBase: Gray length",
        "NembroScan:ConvertCapTicketBase: input: is 0 dwScanOptionsSupported 3",
        "NembroScan::FillOutCompressionCaps: inputSource.colorModes().length() 2",
        "NembroScan::FillOutCompressionCaps: colorMode.Type() 6 SRGB 1 SYCC 4 Grey 6 bitdepth 16cm 1",
        "NembroScan::FillOutCompressionCaps: colorMode.compressionTypes()[ct] 1 JPEG 2 none 1 ct 0",
        "NembroScan:ConvertCapabilitiesTicketDuplex: skip input source not duplex 1",
        "NembroScan:ConvertCapabilitiesTicketADF: Skip: input source is not adf 1",
    });
}

TEST_F(TranslationLog, ControlPanelRecord)
{
    // The record starts zeroed, so a field that the fill step leaves alone is logged as 0 and not
    // as whatever was on the stack.
    CONTROL_PANEL_CAPABILITIES panel{};
    c.FillOutControlPanelCaps(12, &panel);
    c.LogControlPanel(&panel);
    // The 12 passed to the fill step comes back as the number of destination entries. The last
    // text is a line holding a single blank, which an empty line would not match.
    expectLines({"NembroScan::<<LogControlPanel>>", "HasControlPanel   : 1", "SupportedValues   : 0",
                 "SupportedStrings  : 0", "DestListEntries   : 12", "MaxDestListEntryLen:0", " "});
}

}  // namespace
