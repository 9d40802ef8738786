/*
 * Pins the exact text that each dump function writes for a scanner, feeder, adapter, template,
 * media or resolution record. A test fills a zeroed record, and Dump passes it to the function
 * under test and returns what the debugger output received. The texts are compared as they stand,
 * with their uneven blanks, leading separators and spellings, so tidying a dump breaks these
 * tests. Values are chosen to reach the named cases, the fallbacks for unknown numbers, the
 * optional lines and the ends of the fixed arrays. The last two tests replace the fixture's
 * settings to check filtering and file output.
 */
#include "diag/record_dumps.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/debug_sink.h"
#include "tests/diag/log_fixture.h"

namespace {

constexpr DWORD kLevel = 0x10000040;  // the dumps add 0x10

class RecordDumps : public LogTest {
protected:
    void SetUp() override
    {
        // The mask must contain 0x10 as well as 0x40, because a dump is written at 0x10000050.
        // Destination 2 sends it to the debugger output, where Dump can capture it.
        WriteSettings(1, 0x100000FF, 2);
        CLogSettings::GetInstance(kDriverClsid);
        // Keeps the banner out of the captured text, so the expected strings can start with the
        // dump's own heading.
        SameWriterAsLast();
    }

    // The dump's text as the debugger output receives it (up to its NUL).
    template <typename Record>
    std::string Dump(void (*dump)(CLog*, const Record*, DWORD), const Record& record)
    {
        // The capture has to exist before the dump runs, and it ends with this call, so two dumps
        // in one test don't mix.
        DebugSinkCapture capture;
        dump(&log_, &record, kLevel);
        return capture.text();
    }

    // Constructed before SetUp runs, so no settings instance exists yet; the log finds it when a
    // dump begins its line.
    CLog log_;
};

// Copies at most N bytes and adds no NUL. A short name is ended by the zeros already in the
// record, while a name of N or more characters fills the field and leaves no terminator, which is
// the case the dump has to survive.
template <size_t N>
void setModel(BYTE (&model)[N], const char* text)
{
    std::memcpy(model, text, std::min(std::strlen(text), N));
}

TEST_F(RecordDumps, ScannerCapabilitiesWithEveryOptionalItem)
{
    SCANNER_CAPABILITIES c{};
    setModel(c.byModelNumber, "QV-4500");
    c.wLampWarmupTime = 30;
    c.wOpticalResolution = 1200;
    c.wMaximumXResolution = 2400;
    c.wMaximumYResolution = 4800;
    c.wMinimumResolution = 50;
    c.dwMaximumWidth = 2550;
    c.dwMinimumWidth = 75;
    c.dwMaximumHeight = 3508;
    c.dwMinimumHeight = 100;
    // No name belongs to 9, so the dump falls back to the number, here in decimal. Other fields,
    // such as the feeder type, fall back to hex.
    c.wRawPixelOrder = 9;
    c.wPixelPacking = 1;
    c.dwScanModesSupported = 0x7;
    // 0x3801 is 0x1 preview, 0x800 tone map, 0x1000 noise removal and 0x2000 sharpening. Bit
    // 0x1000 is also what brings the noise removal default at the end of the dump.
    c.dwScanOptionsSupported = 0x3801;
    // 0x13 is 0x1 red, 0x2 green and 0x10 Grey CCD. The text names green before red, so it does
    // not follow the order of the bits. Bit 0x10 also makes the Grey CCD resolution line appear.
    c.wGreyChannelsSupported = 0x13;
    c.wPaperPath = 1;
    c.wGammaTableSize = 256;
    // The list ends at the first zero: 8 and 16 are printed, and the 24 behind the zero is not.
    const BYTE colour[8] = {8, 16, 0, 24};
    // No zero in any of the eight places, so the dump must stop at the end of the array by itself.
    const BYTE grey[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(c.byColorBitsPerChannel, colour, 8);
    std::memcpy(c.byGreyBitsPerChannel, grey, 8);
    c.dwGammaEntriesPerChannel = 4096;
    c.dwGammaMaxEntryValue = 65535;
    c.dwGammaBytesPerEntry = 2;
    c.wMaxGreyCCDResolution = 600;
    // The rotation line is written because this is not zero; the next test leaves it at 0 and the
    // line is missing.
    c.dwMaxRotationBytes = 1000000;
    c.byCanSharpen = 1;
    // Negative on purpose: the byte has to be printed as a signed number, neither as a character
    // nor as 254.
    c.cSharpSmoothDefault = -2;
    c.byNoiseRemovalDefault = 3;
    EXPECT_EQ(Dump(DumpScannerCapabilities, c),
              " <<< SCANNER CAPABILITIES >>> \n"
              "ModelNumber = QV-4500\n"
              "Lamp Warmup Time = 30\n"
              "OpticalResolution = 1200\n"
              "Maximum X Resolution = 2400\n"
              "Maximum Y Resolution = 4800\n"
              "Minimum Resolution = 50\n"
              "Maximum Width = 2550\n"
              "Minimum Width = 75\n"
              "Maximum Height = 3508\n"
              "Minimum Height = 100\n"
              "Pixel Order = Unknown Type: 9\n"
              "Pixel Packing = PACKED\n"
              "Scan Modes Supported = COLOR | GREYSCALE | BW\n"
              "Scan Options Supported = PREVIEW | T_TONEMAP_PARAMETERS| T_NOISE_REMOVAL| T_SHARPSMOOTH\n"
              "Grey Channels Supported = GREEN | RED | Grey CCD \n"
              "Scanner Paper Path = Scroll\n"
              "Gamma Table Size (obsolete)= 256\n"
              "Supported Color Bits per pixel = 8, 16, \n"
              "Supported Grey Bits per pixel = 1, 2, 3, 4, 5, 6, 7, 8, \n"
              "Gamma Entries Per Channel = 4096\n"
              "Gamma Maximum Entry Value = 65535\n"
              "Gamma Bytes Per Entry = 2\n"
              "Maximum optical Grey CCD resolution = 600\n"
              "Max flatbed HW rotation bytes = 1000000\n"
              "Can Sharpen = TRUE\n"
              "Can Smooth = FALSE\n"
              "Sharp/Smooth default = -2\n"
              "Noise Removal default = 3\n");
}

TEST_F(RecordDumps, ScannerCapabilitiesWithoutOptionalItems)
{
    SCANNER_CAPABILITIES c{};
    setModel(c.byModelNumber, "0123456789ABCDEFG");  // all 16 bytes, no NUL
    // Together with the 9 and 1 of the test above, this covers a named pixel order and the other
    // packing: 1 prints RGB and 2 prints PLANAR.
    c.wRawPixelOrder = 1;
    c.wPixelPacking = 2;
    c.wMaxGreyCCDResolution = 600;  // hidden: no Grey CCD channel
    c.byNoiseRemovalDefault = 3;    // hidden: no noise removal option
    // Plain numbers are printed even when they are 0, and empty sets keep their label with nothing
    // behind it. Only the optional lines disappear, so the text ends after the gamma entries.
    EXPECT_EQ(Dump(DumpScannerCapabilities, c),
              " <<< SCANNER CAPABILITIES >>> \n"
              "ModelNumber = 0123456789ABCDEF\n"
              "Lamp Warmup Time = 0\n"
              "OpticalResolution = 0\n"
              "Maximum X Resolution = 0\n"
              "Maximum Y Resolution = 0\n"
              "Minimum Resolution = 0\n"
              "Maximum Width = 0\n"
              "Minimum Width = 0\n"
              "Maximum Height = 0\n"
              "Minimum Height = 0\n"
              "Pixel Order = RGB\n"
              "Pixel Packing = PLANAR\n"
              "Scan Modes Supported = \n"
              "Scan Options Supported = \n"
              "Grey Channels Supported = \n"
              "Scanner Paper Path = Flatbed\n"
              "Gamma Table Size (obsolete)= 0\n"
              "Supported Color Bits per pixel = \n"
              "Supported Grey Bits per pixel = \n"
              "Gamma Entries Per Channel = 0\n"
              "Gamma Maximum Entry Value = 0\n"
              "Gamma Bytes Per Entry = 0\n");
}

TEST_F(RecordDumps, BufferInfo)
{
    // Three different values show that each label gets its own field. The dump starts with the
    // bytes per line, although width and height are filled first here.
    BUFFER_INFO b{};
    b.dwPixelWidth = 2550;
    b.dwPixelHeight = 3300;
    b.dwBytesPerLine = 7650;
    EXPECT_EQ(Dump(DumpBufferInfo, b),
              " << BUFFER_INFO >>> \nBytes Per Line = 7650\nPixel Width = 2550\nPixel Height = 3300\n");
}

TEST_F(RecordDumps, ScannerParametersWithEveryOptionBlock)
{
    SCANNER_PARAMETERS p{};
    p.dwLeft = 10;
    p.dwTop = 20;
    p.dwWidth = 2550;
    p.dwLength = 3300;
    p.dwScanMode = 2;
    // 0x7A05 is 0x1 preview, 0x4 quality, 0x200 threshold, 0x800 tone map, 0x1000 noise removal,
    // 0x2000 sharpening and 0x4000 content type. The last five bring values from other fields into
    // the text, so those fields are filled below.
    p.dwScanOptions = 0x7A05;
    p.dwBWThreshold = 128;
    // The order is gamma, brightness, contrast, highlight and shadow. Gamma is stored in
    // thousandths: 2200 is printed as 2.2.
    p.tonemap = {2200, 128, 64, 250, 5};
    p.cSharpSmoothLevel = -3;
    p.byNoiseRemovalLevel = 2;
    p.byContentType = 1;
    p.byBitsPerChannel = 8;
    p.wXResolution = 300;
    p.wYResolution = 600;
    p.wGreyChannel = 32;
    p.wScanMethod = 2;
    // An unknown feed edge is printed without a label, as the bare fallback in hex on the last
    // line.
    p.wFeedEdge = 7;
    EXPECT_EQ(Dump(DumpScannerParameters, p),
              " << SCANNER PARAMETERS >>> \n"
              "PixelLeft = 10\n"
              "PixelTop = 20\n"
              "PixelWidth = 2550\n"
              "PixelLength = 3300\n"
              "Scan Mode = GREYSCALE\n"
              "Scan Options = \n"
              "   PREVIEW\n"
              "   QUALITY\n"
              "   T_BW_THRESHOLD (dwBWThreshold = 128)\n"
              "   T_TONEMAP_PARAMETERS:\n"
              "      wGamma = 2.2\n"
              "      byBrightness = 128\n"
              "      byContrast = 64\n"
              "      wHighlight = 250\n"
              "      wShadow = 5\n"
              "   T_NOISE_REMOVAL (byNoizeRemovalLevel = 2)\n"
              "   T_SHARPSMOOTH (cSharpSmoothLevel = -3)\n"
              "   T_CONTENT_TYPE (byContentType = T_CONTENT_PHOTO)\n"
              "\n"
              "Bits Per Channel = 8\n"
              "X Resolution = 300\n"
              "Y Resolution = 600\n"
              "Grey Channel = Grey CCD Emulation\n"
              "Scan Method = QPX Positive\n"
              "unknown type: 0x7\n");
}

TEST_F(RecordDumps, ScannerParameterItemsAndFallbacks)
{
    // Each row changes a zeroed record through set, a lambda without captures, and names a
    // fragment to look for. Fragments that run on to "Bits" also pin the line breaks after the
    // options, where the next line, "Bits Per Channel", begins.
    struct Case { const char* name; void (*set)(SCANNER_PARAMETERS&); const char* expected; };
    const Case cases[] = {
        {"preview then noise on one line", [](SCANNER_PARAMETERS& p) { p.dwScanOptions = 0x1001; },
         "Scan Options = \n   PREVIEW   T_NOISE_REMOVAL (byNoizeRemovalLevel = 0)\n\nBits"},
        {"threshold continued by sharpening",
         [](SCANNER_PARAMETERS& p) {
             // 0x2200 is 0x200 threshold and 0x2000 sharpening. With nothing between them both
             // stand on one line, whereas the full record above breaks the line between threshold
             // and tone map.
             p.dwScanOptions = 0x2200;
             p.dwBWThreshold = 7;
             p.cSharpSmoothLevel = 4;
         },
         "Scan Options = \n   T_BW_THRESHOLD (dwBWThreshold = 7)   T_SHARPSMOOTH (cSharpSmoothLevel = 4)\n\nBits"},
        {"no options", [](SCANNER_PARAMETERS&) {}, "Scan Options = \nBits"},
        {"rotation texts",
         [](SCANNER_PARAMETERS& p) { p.dwScanOptions = 0x5BE; },
         "Scan Options = \n   Pixel Coordinates\n   QUALITY\n   BW_DITHER\n   IR\n   DEWARP\n"
         "   T_HW_ROTATE_90 (HW does rotation 90 degrees CW)\n   T_HW_ROTATE_270 (HW does rotation 270 degrees CW)\n"
         "   T_HW_ROTATE_AUTO (rotate upright automatically)\nBits"},
        {"unknown content type",
         [](SCANNER_PARAMETERS& p) {
             // Only bit 0x4000 is set, so the content type is the only option. Its fallback is
             // decimal, unlike the hex fallbacks of grey channel, scan mode and scan method.
             p.dwScanOptions = 0x4000;
             p.byContentType = 7;
         },
         "   T_CONTENT_TYPE (byContentType = unknown type 7)\n"},
        {"grey channel 64", [](SCANNER_PARAMETERS& p) { p.wGreyChannel = 64; }, "Grey Channel = unknown type: 0x40\n"},
        {"grey channel red keeps its blank", [](SCANNER_PARAMETERS& p) { p.wGreyChannel = 1; }, "Grey Channel = RED \n"},
        {"scan mode 3", [](SCANNER_PARAMETERS& p) { p.dwScanMode = 3; }, "Scan Mode = unknown type: 0x3\n"},
        {"scan method after a hex fallback is decimal again",
         [](SCANNER_PARAMETERS& p) {
             // The fallback prints 0x1f in hex. The feed edge 1 right after it has a name, which
             // shows that the known text follows on its own line.
             p.wScanMethod = 0x1f;
             p.wFeedEdge = 1;
         },
         "Scan Method = unknown type: 0x1f\nLeft Edge Feed\n"},
        {"unity gamma", [](SCANNER_PARAMETERS& p) { p.dwScanOptions = 0x800; p.tonemap.wGamma = 1000; },
         "      wGamma = 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCANNER_PARAMETERS p{};
        // Set before the row's own changes and checked in each round. In the scan mode 3 row a hex
        // fallback comes earlier in the text; if hex output stayed switched on after it, 300 would
        // appear as 12c.
        p.wXResolution = 300;
        c.set(p);
        const std::string text = Dump(DumpScannerParameters, p);
        // Only a fragment is compared, so the whole text is added to the message to show where a
        // failing row differs.
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        EXPECT_NE(text.find("X Resolution = 300\n"), std::string::npos) << "numbers are decimal";
    }
}

TEST_F(RecordDumps, FirstFeeder)
{
    ADF_CAPABILITIES a{};
    a.byHasADF = 1;
    setModel(a.byModelNumber, "ADF-1");
    // This unknown type falls back to hex, 0x9.
    a.wADFType = 9;
    a.wOpticalResolution = 600;
    a.wMaximumXResolution = 600;
    a.wMaximumYResolution = 600;
    a.wMinimumResolution = 75;
    a.dwMaximumWidth = 2550;
    a.dwMinimumWidth = 300;
    a.dwMaximumHeight = 4200;
    a.dwMinimumHeight = 300;
    // 0x1F has five bits, but only the lowest three are named in this dump. Bits 0x8 and 0x10,
    // which the adapter dump calls COLOR_S3L and COLOR_S3L_RAW, leave no trace here.
    a.dwScanModesSupported = 0x1F;
    // The separator belongs to the item and not to the gap between two items, so a set without its
    // first member starts with a bar. The blue grey channel on the next line but one behaves the
    // same.
    a.dwScanOptionsSupported = 0x2;
    a.wGreyChannelsSupported = 0x4;
    a.byColorBitsPerChannel[0] = 8;
    a.dwGammaEntriesPerChannel = 256;
    a.dwGammaMaxEntryValue = 255;
    a.dwGammaBytesPerEntry = 1;
    EXPECT_EQ(Dump(DumpADFCapabilities, a),
              " << ADF CAPABILITIES >>> \n"
              "Has ADF = TRUE\n"
              "Model Number = ADF-1\n"
              "ADF Type = unknown type: 0x9\n"
              "OpticalResolution = 600\n"
              "Maximum X Resolution = 600\n"
              "Maximum Y Resolution = 600\n"
              "Minimum Resolution = 75\n"
              "Maximum Width = 2550\n"
              "Minimum Width = 300\n"
              "Maximum Height = 4200\n"
              "Minimum Height = 300\n"
              "Scan Modes Supported = COLOR | GREYSCALE | BW\n"
              "Scan Options Supported = | PIXEL COORDINATES\n"
              "Grey Channels Supported = | BLUE \n"
              "Gamma Table Size (obsolete) = 0\n"
              "Supported Color Bits per pixel = 8, \n"
              "Supported Grey Bits per pixel = \n"
              "Gamma Entries Per Channel = 256\n"
              "Gamma Maximum Entry Value = 255\n"
              "Gamma Bytes Per Entry = 1\n");
}

TEST_F(RecordDumps, SecondFeeder)
{
    ADF2_CAPABILITIES a{};
    a.byHasADF = 1;
    setModel(a.byModelNumber, "ADF-2");
    a.wADFType = 1;
    a.byADFCanDetectEndOfPage = 1;
    // 0xB01 is 0x1 duplex, 0x100 long page, 0x200 black background and 0x800 overscan. The long
    // page bit brings the two long page heights, and the overscan bit goes with the overscan delta
    // line.
    a.dwADFOptionsSupported = 0xB01;
    a.wOpticalResolution = 600;
    a.wMaximumXResolution = 1200;
    a.wMaximumYResolution = 1200;
    a.wMinimumResolution = 100;
    a.dwMaximumWidth = 2550;
    a.dwMinimumWidth = 600;
    a.dwMaximumHeight = 4200;
    a.dwMinimumHeight = 600;
    a.dwDuplexMaximumWidth = 2500;
    a.dwDuplexMinimumWidth = 610;
    a.dwDuplexMaximumHeight = 4100;
    a.dwDuplexMinimumHeight = 620;
    a.dwLongPageMaximumHeight = 12000;
    a.dwDuplexLongPageMaximumHeight = 11000;
    // Color and greyscale without black and white: the text ends in a blank, which the comparison
    // must keep.
    a.dwScanModesSupported = 0x3;
    a.dwScanOptionsSupported = 0x1000;
    a.wGreyChannelsSupported = 0x10;
    a.byColorBitsPerChannel[0] = 8;
    a.byColorBitsPerChannel[1] = 16;
    a.byGreyBitsPerChannel[0] = 8;
    a.dwGammaEntriesPerChannel = 1024;
    a.dwGammaMaxEntryValue = 1023;
    a.dwGammaBytesPerEntry = 2;
    a.wMaxGreyCCDResolution = 300;
    a.dwOverscanYDelta = 40;
    // Shown because the scan options 0x1000 above include noise removal.
    a.byNoiseRemovalDefault = 1;
    EXPECT_EQ(Dump(DumpADF2Capabilities, a),
              " << ADF2_CAPABILITIES >>> \n"
              "Has ADF = TRUE\n"
              "Model Number = ADF-2\n"
              "ADF Type = Scroll Fed\n"
              "ADF can detect end of page = TRUE\n"
              "ADF can feed and detect page length = FALSE\n"
              "ADF Options Supported = DUPLEX | T_ADF_LONGPAGE_MODE| T_ADF_BLACK_BACKGROUND (use black background "
              "for ADF scan)| T_ADF_OVERSCAN (device can overscan page at top/bottom)\n"
              "OpticalResolution = 600\n"
              "Maximum X Resolution = 1200\n"
              "Maximum Y Resolution = 1200\n"
              "Minimum Resolution = 100\n"
              "Maximum Width = 2550\n"
              "Minimum Width = 600\n"
              "Maximum Height = 4200\n"
              "Minimum Height = 600\n"
              "Maximum Width Duplex = 2500\n"
              "Minimum Width Duplex = 610\n"
              "Maximum Height Duplex = 4100\n"
              "Minimum Height Duplex = 620\n"
              "Long Page Maximum Height = 12000\n"
              "Duplex Long Page Maximum Height = 11000\n"
              "Scan Modes Supported = COLOR | GREYSCALE \n"
              "Scan Options Supported = | T_NOISE_REMOVAL\n"
              "Grey Channels Supported = | Grey CCD \n"
              "Supported Color Bits per pixel = 8, 16, \n"
              "Supported Grey Bits per pixel = 8, \n"
              "Gamma Entries Per Channel = 1024\n"
              "Gamma Maximum Entry Value = 1023\n"
              "Gamma Bytes Per Entry = 2\n"
              "Maximum optical Grey CCD resolution = 300\n"
              "Overscan Y Delta (300 dpi):40\n"
              "Noise Removal default = 1\n");
}

TEST_F(RecordDumps, ThirdFeeder)
{
    ADF3_CAPABILITIES a{};
    a.byHasADF = 1;
    setModel(a.byModelNumber, "ADF-3");
    a.byADFFeedCanDetectLengthOfPage = 1;
    // This flag decides whether the toggle type line is written; the type itself, 3, sets both
    // named bits, state changeable and software control.
    a.byHasHWDuplexToggle = 1;
    a.byADFReverseOrder = 1;
    a.wHWDuplexToggleType = 3;
    // 0x2C6 is 0x2 single page flow, 0x4 multi page flow, 0x40 and 0x80 for the two double pick
    // checks and 0x200 black background. Bit 0x200 has another explanation here than in the second
    // feeder's dump, so the two texts can't be shared as they are.
    a.dwADFOptionsSupported = 0x2C6;
    a.wOpticalResolution = 300;
    a.wMaximumXResolution = 600;
    a.wMaximumYResolution = 600;
    a.wMinimumResolution = 50;
    a.dwMaximumWidth = 2400;
    a.dwMinimumWidth = 500;
    a.dwMaximumHeight = 3500;
    a.dwMinimumHeight = 500;
    // The duplex limits are printed although the duplex bit 0x1 is not among the options. The four
    // small numbers make a swap of width, height, minimum or maximum visible.
    a.dwDuplexMaximumWidth = 1;
    a.dwDuplexMinimumWidth = 2;
    a.dwDuplexMaximumHeight = 3;
    a.dwDuplexMinimumHeight = 4;
    a.dwLongPageMaximumHeight = 999;  // hidden: no long page option
    a.dwScanModesSupported = 0x1;
    a.dwScanOptionsSupported = 0x2000;
    a.wGreyChannelsSupported = 0x1;
    a.byColorBitsPerChannel[0] = 16;
    a.wMaxFeederCapacity = 50;
    a.wRotation = 90;
    a.byCanSmooth = 1;
    // The sharpening lines come with scan option 0x2000. Noise removal, 0x1000, is not set, so the
    // dump ends with this value.
    a.cSharpSmoothDefault = 5;
    EXPECT_EQ(Dump(DumpADF3Capabilities, a),
              " << ADF3_CAPABILITIES >>> \n"
              "Has ADF = TRUE\n"
              "Model Number = ADF-3\n"
              "ADF Type = Platen/Flatbed\n"
              "ADF can detect end of page = FALSE\n"
              "ADF can feed and detect page length = TRUE\n"
              "ADF has Hardware Duplex toggle = TRUE\n"
              "ADF reverses page order = TRUE\n"
              "ADF Hardware Duplex toggle type: T_STATE_CHANGEABLE | T_SW_CONTROL\n"
              "ADF Options Supported = | SINGLEPAGE_FLOW | MULTIPAGE_FLOW| T_ADF_DPD_LENGTH (Double Pick Detect for "
              "Length)| T_ADF_DPD_THICKNESS (Double Pick Detect for Thickness| T_ADF_BLACK_BACKGROUND (Switch to "
              "black background in HW)\n"
              "OpticalResolution = 300\n"
              "Maximum X Resolution = 600\n"
              "Maximum Y Resolution = 600\n"
              "Minimum Resolution = 50\n"
              "Maximum Width = 2400\n"
              "Minimum Width = 500\n"
              "Maximum Height = 3500\n"
              "Minimum Height = 500\n"
              "Maximum Width Duplex = 1\n"
              "Minimum Width Duplex = 2\n"
              "Maximum Height Duplex = 3\n"
              "Minimum Height Duplex = 4\n"
              "Scan Modes Supported = COLOR \n"
              "Scan Options Supported = | T_SHARPSMOOTH\n"
              "Grey Channels Supported = | RED \n"
              "Supported Color Bits per pixel = 16, \n"
              "Supported Grey Bits per pixel = \n"
              "Gamma Entries Per Channel = 0\n"
              "Gamma Maximum Entry Value = 0\n"
              "Gamma Bytes Per Entry = 0\n"
              "Max Feeder Capacity = 50\n"
              "Rotation = 90\n"
              "Can Sharpen = FALSE\n"
              "Can Smooth = TRUE\n"
              "Sharp/Smooth default = 5\n");

    // The toggle type is still 3, so only the flag can have removed the line.
    a.byHasHWDuplexToggle = 0;
    EXPECT_EQ(Dump(DumpADF3Capabilities, a).find("toggle type"), std::string::npos);
}

TEST_F(RecordDumps, FirstAdapter)
{
    // byHasQPX stays 0, and the dump reports FALSE but still writes the rest of the record.
    QPX_CAPABILITIES q{};
    setModel(q.byModelNumber, "TMA");
    q.wLampWarmupTime = 60;
    q.wOpticalResolution = 2400;
    q.wMaximumXResolution = 4800;
    q.wMaximumYResolution = 4800;
    q.wMinimumResolution = 100;
    q.dwMaximumWidth = 600;
    q.dwMinimumWidth = 100;
    q.dwMaximumHeight = 900;
    q.dwMinimumHeight = 100;
    q.wRotation = 180;
    // 0x18 is 0x8 for COLOR_S3L and 0x10 for COLOR_S3L_RAW, the two modes that the feeder dumps
    // don't name.
    q.dwScanModesSupported = 0x18;
    // 0x580 is 0x80 and 0x100 for the two fixed rotations and 0x400 for the automatic one. The
    // explanation of the automatic rotation is worded differently from the one in the scanner
    // parameters dump.
    q.dwScanOptionsSupported = 0x580;
    // 0x28 is 0x8 NTSC grey and 0x20 Grey CCD emulation. The emulation bit is separate from 0x10,
    // the real Grey CCD channel.
    q.wGreyChannelsSupported = 0x28;
    q.wGammaTableSize = 4096;
    q.byColorBitsPerChannel[0] = 8;
    q.byGreyBitsPerChannel[0] = 8;
    q.dwGammaEntriesPerChannel = 65536;
    q.dwGammaMaxEntryValue = 65535;
    q.dwGammaBytesPerEntry = 2;
    EXPECT_EQ(Dump(DumpQPXCapabilities, q),
              " << QPX CAPABILITIES >>> \n"
              "Has QPX = FALSE\n"
              "Model Number = TMA\n"
              "Lamp Warmup Time = 60\n"
              "OpticalResolution = 2400\n"
              "Maximum X Resolution = 4800\n"
              "Maximum Y Resolution = 4800\n"
              "Minimum Resolution = 100\n"
              "Maximum Width = 600\n"
              "Minimum Width = 100\n"
              "Maximum Height = 900\n"
              "Minimum Height = 100\n"
              "Rotation = 180\n"
              "Scan Modes Supported = | COLOR_S3L| COLOR_S3L_RAW\n"
              "Scan Options Supported = | T_HW_ROTATE_90 (HW does rotation 90 degrees CW)| T_HW_ROTATE_270 (HW does "
              "rotation 270 degrees CW)| T_HW_ROTATE_AUTO (HW does upright rotation automatically)\n"
              "Grey Channels Supported = | NTSC Grey | Grey CCD Emulation\n"
              "Gamma Table Size (obsolete) = 4096\n"
              "Supported Color Bits per pixel = 8, \n"
              "Supported Grey Bits per pixel = 8, \n"
              "Gamma Entries Per Channel = 65536\n"
              "Gamma Maximum Entry Value = 65535\n"
              "Gamma Bytes Per Entry = 2\n");
}

TEST_F(RecordDumps, ThirdAdapter)
{
    QPX3_CAPABILITIES q{};
    q.byHasQPX = 1;
    setModel(q.byModelNumber, "TMA3");
    q.wLampWarmupTime = 45;
    q.byCanDetectTemplate = 1;
    q.wNumTemplates = 4;
    const std::string head =
        " << QPX3_CAPABILITIES >>> \n"
        "Has QPX = TRUE\n"
        "Model Number = TMA3\n"
        "Lamp Warmup Time = 45\n"
        "Hardware Template Detect = TRUE\n"
        "Number of supported templates = 4\n";
    // With the rotation bytes at 0 the text has to end with the template count. The second dump
    // sets them and expects the same head with exactly one line more.
    EXPECT_EQ(Dump(DumpQPX3Capabilities, q), head);
    q.dwMaxRotationBytes = 3000000;
    EXPECT_EQ(Dump(DumpQPX3Capabilities, q), head + "Max QPX HW rotation bytes = 3000000\n");
}

TEST_F(RecordDumps, Template)
{
    TEMPLATE_CAPABILITIES t{};
    // Beyond the named types 0 to 5, so the number itself is printed, in decimal.
    t.wTemplateType = 9;
    t.byDefaultMediaType = 3;
    t.dwMaximumWidth = 1;
    t.dwMinimumWidth = 2;
    t.dwMaximumHeight = 3;
    t.dwMinimumHeight = 4;
    t.wRotation = 270;
    t.byMirror = 1;
    EXPECT_EQ(Dump(DumpTemplateCapabilities, t),
              " << TEMPLATE CAPABILITIES >>> \n"
              "Template Type = Unknown value 9\n"
              "byDefaultMediaType = Negatives\n"
              "Maximum Width = 1\n"
              "Minimum Width = 2\n"
              "Maximum Height = 3\n"
              "Minimum Height = 4\n"
              "Rotation = 270\n"
              "Mirror = TRUE\n");

    // The rows reuse the record above and change only type and media. The first two fragments
    // cover both lines and so reach the positive and the unspecified media; the other four check
    // the template type alone, since media 3 is already compared in full above.
    struct Case { WORD type; BYTE media; const char* expected; };
    const Case cases[] = {
        {0, 2, "Template Type = None (full bed TMA)\nbyDefaultMediaType = Positive (slides)\n"},
        {1, 0, "Template Type = TEMPLATE_MOUNTED (slide array)\nbyDefaultMediaType = unknown (not specified)\n"},
        {2, 3, "Template Type = TEMPLATE_STRIP (negative strips)\n"},
        {3, 3, "Template Type = TEMPLATE_LARGE_FORMAT (large format slides/negatives)\n"},
        {4, 3, "Template Type = TEMPLATE_LID_MOUNTED (lid mounted slide array)\n"},
        {5, 3, "Template Type = TEMPLATE_LID_STRIP (lid mounted negative array)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        t.wTemplateType = c.type;
        t.byDefaultMediaType = c.media;
        EXPECT_NE(Dump(DumpTemplateCapabilities, t).find(c.expected), std::string::npos);
    }
}

TEST_F(RecordDumps, Media)
{
    MEDIA_CAPABILITIES m{};
    m.wOpticalResolution = 1200;
    // wMaxGreyCCDResolution is left at 0 in this record. Its line is still printed, and it stands
    // before the scan modes, not near the end as in the scanner and second feeder dumps.
    m.wMaximumXResolution = 2400;
    m.wMaximumYResolution = 2400;
    m.wMinimumResolution = 75;
    m.dwScanModesSupported = 0x2;
    m.dwScanOptionsSupported = 0x3000;
    m.wGreyChannelsSupported = 0x10;
    // Depths are printed in the order they are stored, 16 before 8, and not sorted.
    m.byColorBitsPerChannel[0] = 16;
    m.byColorBitsPerChannel[1] = 8;
    m.byGreyBitsPerChannel[0] = 16;
    m.dwGammaEntriesPerChannel = 1;
    m.dwGammaMaxEntryValue = 2;
    m.dwGammaBytesPerEntry = 3;
    m.byCanSharpen = 1;
    m.byCanSmooth = 1;
    m.byNoiseRemovalDefault = 4;
    EXPECT_EQ(Dump(DumpMediaCapabilities, m),
              " << MEDIA CAPABILITIES >>> \n"
              "OpticalResolution = 1200\n"
              "Maximum X Resolution = 2400\n"
              "Maximum Y Resolution = 2400\n"
              "Minimum Resolution = 75\n"
              "Maximum optical Grey CCD resolution = 0\n"
              "Scan Modes Supported = | GREYSCALE \n"
              "Scan Options Supported = | T_NOISE_REMOVAL| T_SHARPSMOOTH\n"
              "Grey Channels Supported = | Grey CCD \n"
              "Supported Color Bits per pixel = 16, 8, \n"
              "Supported Grey Bits per pixel = 16, \n"
              "Gamma Entries Per Channel = 1\n"
              "Gamma Maximum Entry Value = 2\n"
              "Gamma Bytes Per Entry = 3\n"
              "Can Sharpen = TRUE\n"
              "Can Smooth = TRUE\n"
              "Sharp/Smooth default = 0\n"
              "Noise Removal default = 4\n");
}

TEST_F(RecordDumps, Resolutions)
{
    RES_CAPABILITIES r{};
    r.wDiscreteResolutionCount = 2;
    r.wContinuousResolutionCount = 1;
    r.wScanMethod = 1;
    // Hundredths of a percent: 12550 is printed as 125.5, and 0 is printed as none in the next
    // test.
    r.dwXMagnification = 12550;
    // The heading prints the first four numbers as first, third, second and fourth: 75, 600, 100,
    // 1200 becomes 75, 100, 600, 1200. After them come the multiplier 25, three CCDs, the native
    // flag, the scan modes and the channel depths.
    r.DiscreteResolutions[0] = {75, 600, 100, 1200, 25, 3, 1, 0x1, {8, 16}, {}};
    // Modes 0x6 leave out color, so the list starts with a comma. The empty depth list still gets
    // its label.
    r.DiscreteResolutions[1] = {300, 300, 300, 300, 1, 1, 0, 0x6, {}, {}};
    // The heading swaps the second and third number as above. A continuous entry has no multiplier
    // line but has a flag for equal X and Y, here the 1 after the two CCDs; 0x18 again selects the
    // two S3L modes.
    r.ContinuousResolutions[0] = {50, 4800, 60, 4800, 2, 1, 0, {}, 0x18, {16}, {}};
    EXPECT_EQ(Dump(DumpResCapabilities, r),
              " << RES_CAPABILITIES >>> \n"
              "Use Legacy Values = FALSE\n"
              "Discrete resolution count = 2\n"
              "Continuous resolution count = 1\n"
              "Scan Method = ADF\n"
              "X Magnification % = 125.5\n"
              "DISCRETE_RESOLUTION2 [0]: 75, 100, 600, 1200\n"
              "Multiplier = 25\n"
              "Number of CCDs = 3\n"
              "Native Resolution = TRUE\n"
              "Scan Modes Supported = T_COLOR\n"
              "Bits per channel = 8, 16, \n"
              "\n"
              "DISCRETE_RESOLUTION2 [1]: 300, 300, 300, 300\n"
              "Multiplier = 1\n"
              "Number of CCDs = 1\n"
              "Native Resolution = FALSE\n"
              "Scan Modes Supported = , T_GREYSCALE, T_BW\n"
              "Bits per channel = \n"
              "\n"
              "CONTINUOUS_RESOLUTION2 [0]: 50, 60, 4800, 4800\n"
              "Number of CCDs = 2\n"
              "X and Y must be equal = TRUE\n"
              "Native Resolution = FALSE\n"
              "Scan Modes Supported = , T_COLOR_S3L, T_COLOR_S3L_RAW\n"
              "Bits per channel = 16, \n"
              "\n");
}

TEST_F(RecordDumps, ResolutionsWithoutEntriesAndWithCountsPastTheLists)
{
    RES_CAPABILITIES r{};
    r.dwUseLegacyValues = 1;
    r.wScanMethod = 3;
    // Without entries only the header values and one empty line remain.
    EXPECT_EQ(Dump(DumpResCapabilities, r),
              " << RES_CAPABILITIES >>> \n"
              "Use Legacy Values = TRUE\n"
              "Discrete resolution count = 0\n"
              "Continuous resolution count = 0\n"
              "Scan Method = QPX Negative\n"
              "X Magnification % = none\n"
              "\n");

    // The counts come from the record and may exceed its arrays. 65535 must be cut to the 30
    // discrete and 31 continuous places, so the last indexes printed are 29 and 30; without the
    // cut the dump would read far past the record.
    r.wDiscreteResolutionCount = 0xFFFF;
    r.wContinuousResolutionCount = 0xFFFF;
    const std::string text = Dump(DumpResCapabilities, r);
    EXPECT_NE(text.find("DISCRETE_RESOLUTION2 [29]"), std::string::npos);
    EXPECT_EQ(text.find("DISCRETE_RESOLUTION2 [30]"), std::string::npos);
    EXPECT_NE(text.find("CONTINUOUS_RESOLUTION2 [30]"), std::string::npos);
    EXPECT_EQ(text.find("CONTINUOUS_RESOLUTION2 [31]"), std::string::npos);
}

TEST_F(RecordDumps, FilteredLevelNeverReadsTheRecord)
{
    // Gives back the count that SetUp took. Otherwise the next GetInstance would share the old
    // instance, whose mask lets the dumps through.
    CLogSettings::Release();
    WriteSettings(1, 0x10000040, 2);  // 0x10000050 does not pass
    CLogSettings::GetInstance(kDriverClsid);
    DebugSinkCapture capture;
    // Null records: a dump that read one would crash here.
    DumpScannerCapabilities(&log_, nullptr, kLevel);
    DumpBufferInfo(&log_, nullptr, kLevel);
    DumpScannerParameters(&log_, nullptr, kLevel);
    DumpADFCapabilities(&log_, nullptr, kLevel);
    DumpADF2Capabilities(&log_, nullptr, kLevel);
    DumpADF3Capabilities(&log_, nullptr, kLevel);
    DumpQPXCapabilities(&log_, nullptr, kLevel);
    DumpQPX3Capabilities(&log_, nullptr, kLevel);
    DumpTemplateCapabilities(&log_, nullptr, kLevel);
    DumpMediaCapabilities(&log_, nullptr, kLevel);
    DumpResCapabilities(&log_, nullptr, kLevel);
    EXPECT_EQ(capture.text(), "");
}

TEST_F(RecordDumps, DumpEndsWithItsNulInTheFile)
{
    // SetUp's instance writes to the debugger output; it has to go before the file destination can
    // take effect.
    CLogSettings::Release();
    WriteSettings(1, 0x100000FF, 1, LogPath());
    CLogSettings::GetInstance(kDriverClsid);
    BUFFER_INFO b{};
    {
        // A log of its own instead of log_, so that it is destroyed before the file is read.
        CLog log;
        DumpBufferInfo(&log, &b, kLevel);
    }
    // The whole dump is one log line with several newlines: each becomes CR LF, but there is a
    // single NUL, at the very end.
    EXPECT_EQ(FileBytes(LogPath()),
              Bytes(" << BUFFER_INFO >>> \r\nBytes Per Line = 0\r\nPixel Width = 0\r\nPixel Height = 0\r\n\0"));
}

} // namespace
