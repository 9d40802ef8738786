// The lines a ticket's conversion and its dump write, at their levels: the
// row of the scan mode, the adapter's source, the setters and the ticket's
// members with their values.
#include <gtest/gtest.h>

#include "scanclient/nembro_scan.h"
#include "tests/scanclient/levelled_client_log.h"

namespace {

// Checks the text and the level of the log lines written when a caller's parameters become a job
// ticket. Each step runs through linesOf, which repeats it with the log on for one level at a
// time, so a step builds its own client and tickets and must not depend on an earlier run. The
// first test takes a table of modes, compression settings and sources through the conversion of
// either generation. The second dumps one converted ticket of each generation and compares the
// values printed. No client connects here: its state comes from fields and setters alone.
constexpr DWORD kEntry = 0x2, kRecords = 0x10, kProgress = 0x40;

// The two resolutions differ, 300 across and 600 down, so a swap of the axes would show in the
// dumped xRes and yRes.
SCANNER_PARAMETERS params(DWORD mode, BYTE bits, DWORD options = 0, WORD method = SCAN_METHOD_FLATBED)
{
    SCANNER_PARAMETERS p{};
    p.dwLeft = 150;
    p.dwWidth = 600;
    p.dwLength = 900;
    p.dwScanMode = mode;
    p.dwScanOptions = options;
    p.byBitsPerChannel = bits;
    p.wXResolution = 300;
    p.wYResolution = 600;
    p.wGreyChannel = GREY_CHANNEL_NTSC;
    p.wScanMethod = method;
    return p;
}

using JobTicketLog = LevelledClientLog;

TEST_F(JobTicketLog, EachRowAndSourceWritesItsLines)
{
    // secondGeneration picks both the ticket type and the conversion called; compressionType and
    // level are written straight into the client's fields before it converts.
    struct Case {
        const char* name;
        bool secondGeneration;
        SCANNER_PARAMETERS p;
        uint32_t compressionType, level;
        std::vector<LoggedLine> want;
    };
    // Type 4 is logged as compression on for T_COLOR and T_GREYSCALE, yet as off for T_COLOR_S3L,
    // so the wording follows the mode as well as the type. IR adds "+ IR" to the source line in
    // the second generation only: the last row passes IR with the slide method and still expects
    // the plain "use  2".
    const Case cases[] = {
        {"colour JPEG", true, params(T_COLOR, 8), 4, 3,
         {{kEntry, "NembroScan:ConvertJobTicket: entry"},
          {kProgress, "NembroScan:ConvertJobTicket T_COLOR  compression on (JPEG) 4 level 3"},
          {kRecords, "NembroScan::ConvertJobTicket scanSettings"}}},
        {"colour from the slide adapter, uncompressed", true, params(T_COLOR, 8, 0, SCAN_METHOD_QPX_POSITIVE), 1, 2,
         {{kProgress, "NembroScan:ConvertJobTicket T_COLOR  compression off 1 bit depth 24"},
          {kProgress, " NembroScan:ConvertJobTicket pd_scanner2 - TMA using RGB for the moment FIX THIS. 2"},
          {kProgress, "NembroScan:ConvertJobTicket T_COLOR  compression off 1 level 2"},
          {kProgress, " NembroScan:ConvertJobTicket pd_scanner2 - Slide - use  2"}}},
        {"S3L colour", true, params(T_COLOR_S3L, 8), 4, 5,
         {{kProgress, "NembroScan:ConvertJobTicket T_COLOR_S3L  compression off 4 level 5 bit depth 24"}}},
        {"grey JPEG from film with infrared", true, params(T_GREYSCALE, 8, IR, SCAN_METHOD_QPX_NEGATIVE), 4, 1,
         {{kProgress, "NembroScan:ConvertJobTicket T_GREYSCALE  compression on 4"},
          {kProgress, " NembroScan:ConvertJobTicket pd_scanner2 - Film - use  3 + IR"}}},
        {"grey uncompressed from the slide with infrared", true, params(T_GREYSCALE, 8, IR, SCAN_METHOD_QPX_POSITIVE),
         1, 1,
         {{kProgress, " NembroScan:ConvertJobTicket T_GREYSCALE  compression off1"},
          {kProgress, " NembroScan:ConvertJobTicket pd_scanner2 - Slide - use  2 + IR"}}},
        {"lineart from an unknown method", true, params(T_BW, 1, BW_DITHER, 7), 1, 1,
         {{kProgress, " NembroScan:ConvertJobTicket bitPerChannel 1"},
          {kProgress, " NembroScan:ConvertJobTicket pd_scanner2 - unknown inputSource - use flatbed 7"}}},
        {"first generation: film is not named", false, params(T_GREYSCALE, 8, 0, SCAN_METHOD_QPX_NEGATIVE), 1, 1,
         {{kEntry, "NembroScan:ConvertJobTicket: entry"},
          {kProgress, " NembroScan:ConvertJobTicket T_GREYSCALE  compression off1"},
          {kRecords, "NembroScan::ConvertJobTicket scanSettings"}}},
        {"first generation: the slide is", false, params(T_COLOR, 8, IR, SCAN_METHOD_QPX_POSITIVE), 4, 2,
         {{kProgress, "NembroScan:ConvertJobTicket T_COLOR  compression on (JPEG) 4 level 2"},
          {kProgress, " NembroScan:ConvertJobTicket pd_scanner2 - Slide - use  2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<LoggedLine> got = linesOf([&] {
            NembroScan client("", kIoTypeNetwork);
            client.pd_compression_type = c.compressionType;
            client.pd_compression_level = c.level;
            if (c.secondGeneration) {
                ScanSettings2 t;
                client.ConvertJobTicket2(t, &c.p);
            } else {
                ScanSettings t;
                client.ConvertJobTicket(t, &c.p);
            }
        });
        ExpectLines(got, c.want);
        for (const LoggedLine& line : got) {
            // Searched as a substring, so the line counts as present whatever value would follow
            // the word mode.
            EXPECT_EQ(line.text.find("NembroScan:ConvertJobTicket mode"), std::string::npos) << line.text;
            // Leaving the film line out of a row's list would not show that it is absent; this
            // search does, over each line a first-generation row logs.
            if (!c.secondGeneration) {
                EXPECT_EQ(line.text.find("Film"), std::string::npos) << line.text;
            }
        }
    }
}

TEST_F(JobTicketLog, TicketsAndSettersWriteTheirValues)
{
    const std::vector<LoggedLine> got = linesOf([] {
        NembroScan client("", kIoTypeNetwork);
        // These units double the window: left 150 is dumped as xPos 300 and width 600 as xExtent
        // 1200, while xRes stays at the caller's 300.
        client.pd_pixel_units = 600;
        client.pd_compression_type = COMPRESSION_JPEG;
        // The setter has to run inside the step, because its own log line is checked below; the 7
        // comes back as the ticket's QFactor.
        client.SetCompressionLevel(7);
        const SCANNER_PARAMETERS p = params(T_COLOR, 8, PREVIEW);
        ScanSettings2 second;
        client.ConvertJobTicket2(second, &p);
        client.LogScanSettings2(second);
        ScanSettings first;
        client.ConvertJobTicket(first, &p);
        client.LogScanSettings(first);
    });
    // The thread id changes from run to run, so this line is matched by its beginning and its
    // closing parenthesis instead of its full text. back() is reached only once the prefix has
    // matched, so it is not called on an empty line.
    bool threadLine = false;
    for (const LoggedLine& l : got)
        threadLine |= l.level == kProgress &&
                      l.text.rfind("NembroScan:SetCompressionLevel: entry :dwValue 7 threadId 0x", 0) == 0 &&
                      l.text.back() == ')';
    EXPECT_TRUE(threadLine) << "the thread id, twice";
    // ColorMode is listed twice because the two texts differ by one space before the 11; making
    // them alike would drop one of the checks.
    ExpectLines(got, {
        {kRecords, "xRes          : 300"},
        {kRecords, "yRes          : 600"},
        {kRecords, "xPos          : 300"},
        {kRecords, "xExtent       : 1200"},
        {kRecords, "Compression   : 2   (1= None, 2 = JPEG, 3 = TIFF)"},
        {kRecords, "QFactor       : 7"},
        {kRecords, "ColorMode     : 4   (1=SRBG, 2=RGB, 3=AdobeRGB, 4=SYCC, 5=AdobeYCC, 6=Grey  11 = Color_S3L)"},
        {kRecords, "Input Source  : 3   (1=adf simplex, 2=adf duplex, 3=platen, 4=TMA:Film, 5=TMA:Slide)"},
        {kRecords, "BitDepth      : 24"},
        {kRecords, "Preview       : 1"},
        {kRecords, "ColorMode     : 4   (1=SRBG, 2=RGB, 3=AdobeRGB, 4=SYCC, 5=AdobeYCC, 6=Grey 11 = Color_S3L)"},
        {kRecords, "1stPrefDuplexOrient: 1 2ndPrefDuplexOrient: 3 "},
    });
}

}  // namespace
