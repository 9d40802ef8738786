// The caller's parameters as the device's job ticket of either generation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "scanclient/nembro_scan.h"

namespace {

// Checks the members of the job ticket that the client builds from a caller's parameters, for both
// ticket generations, and how job calls answer when there is no job. Each test sets the client's
// fields or setters first, then converts, since the ticket combines the parameters with the
// client's compression, duplex, pixel unit, reservation and gamma state. None of the tests
// connects, so conversion has to work without a device. The last two tests show that StartScan
// refuses to run before its inputs are set, and that the other job calls still give defined
// answers.
SCANNER_PARAMETERS params(DWORD mode, BYTE bits, DWORD options = 0, WORD method = SCAN_METHOD_FLATBED)
{
    SCANNER_PARAMETERS p{};
    p.dwLeft = 150;
    p.dwTop = 30;
    p.dwWidth = 2550;
    p.dwLength = 3300;
    p.dwScanMode = mode;
    p.dwScanOptions = options;
    p.byBitsPerChannel = bits;
    p.wXResolution = 300;
    p.wYResolution = 600;
    p.wGreyChannel = GREY_CHANNEL_NTSC;
    p.wScanMethod = method;
    return p;
}

// The case table fills this by position, and the members are all integers, so a reordering would
// still compile and compare the wrong values. {4, 24, 2, 1, 0, 1, 3, 5} reads as colour mode 4,
// depth 24, compression 2, Q factor 1, no dither, preview, source 3, grey channel 5.
struct Expected {
    uint32_t colorMode, bitDepth, compression;
    int32_t qFactor;
    int32_t bwDither, preview;
    uint32_t inputSource, greyChannel;
};

TEST(JobTicket, SecondGenerationByModeOptionsAndMethod)
{
    struct Case {
        const char* name;
        SCANNER_PARAMETERS p;
        uint32_t compressionType, level, duplex;
        Expected want;
    };
    // params() always sets the NTSC channel, so this row needs its own copy; its ticket carries 2
    // where the others carry 5.
    SCANNER_PARAMETERS blue = params(T_GREYSCALE, 8);
    blue.wGreyChannel = GREY_CHANNEL_BLUE;
    // JPEG level 0 is raised to a Q factor of 1, while level 3 stays 3. Type 4 gives compression 2
    // only for 8-bit colour and grey; 16-bit colour (3 x 16 = 48 bits), S3L and lineart fall back
    // to 1 with a Q factor of 0. Infrared has no member of its own here: the film row expects it
    // as bwDither 1.
    const Case cases[] = {
        {"colour JPEG preview at level 0", params(T_COLOR, 8, PREVIEW), 4, 0, 0, {4, 24, 2, 1, 0, 1, 3, 5}},
        {"colour JPEG at level 3", params(T_COLOR, 8), 4, 3, 0, {4, 24, 2, 3, 0, 0, 3, 5}},
        {"colour 16 bits stays uncompressed", params(T_COLOR, 16), 4, 2, 0, {1, 48, 1, 0, 0, 0, 3, 5}},
        {"colour without JPEG", params(T_COLOR, 8), 1, 2, 0, {1, 24, 1, 0, 0, 0, 3, 5}},
        {"preview with pixel coordinates is no preview", params(T_COLOR, 8, PREVIEW | PIXEL_COORDINATES), 1, 0, 0,
         {1, 24, 1, 0, 0, 0, 3, 5}},
        {"S3L colour", params(T_COLOR_S3L, 8), 4, 2, 0, {11, 24, 1, 0, 0, 0, 3, 5}},
        {"grey JPEG", params(T_GREYSCALE, 8), 4, 2, 0, {6, 8, 2, 2, 0, 0, 3, 5}},
        {"grey from the blue channel", blue, 1, 2, 0, {6, 8, 1, 0, 0, 0, 3, 2}},
        {"lineart dithered", params(T_BW, 1, BW_DITHER), 4, 2, 0, {6, 1, 1, 0, 1, 0, 3, 5}},
        {"feeder simplex", params(T_GREYSCALE, 8, 0, SCAN_METHOD_ADF), 1, 2, 0, {6, 8, 1, 0, 0, 0, 1, 5}},
        {"feeder duplex", params(T_GREYSCALE, 8, 0, SCAN_METHOD_ADF), 1, 2, 1, {6, 8, 1, 0, 0, 0, 2, 5}},
        {"slide", params(T_COLOR, 8, 0, SCAN_METHOD_QPX_POSITIVE), 1, 2, 0, {1, 24, 1, 0, 0, 0, 5, 5}},
        {"film with infrared", params(T_COLOR, 8, IR, SCAN_METHOD_QPX_NEGATIVE), 1, 2, 0, {1, 24, 1, 0, 1, 0, 4, 5}},
        {"unknown method goes to the platen", params(T_GREYSCALE, 8, 0, 7), 1, 2, 0, {6, 8, 1, 0, 0, 0, 3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NembroScan client("", kIoTypeNetwork);
        client.pd_compression_type = c.compressionType;
        client.pd_compression_level = c.level;
        client.pd_duplex = c.duplex;
        ScanSettings2 t;
        EXPECT_EQ(client.ConvertJobTicket2(t, &c.p), NEMBRO_SUCCESS);
        EXPECT_EQ(t.colorMode(), c.want.colorMode);
        EXPECT_EQ(t.bitDepth(), c.want.bitDepth);
        EXPECT_EQ(t.compression(), c.want.compression);
        EXPECT_EQ(t.compressionQFactor(), c.want.qFactor);
        EXPECT_EQ(t.bwDither(), c.want.bwDither);
        EXPECT_EQ(t.preview(), c.want.preview);
        EXPECT_EQ(t.inputSource(), c.want.inputSource);
        EXPECT_EQ(t.greyChannel(), c.want.greyChannel);
        // Holds for each row, including the one that passes PIXEL_COORDINATES.
        EXPECT_EQ(t.coordinates(), 1u);
    }
}

TEST(JobTicket, TheWindowIsInTheDevicesUnits)
{
    NembroScan client("", kIoTypeNetwork);
    // Both axes are scaled by 2: left 150 gives 300, top 30 gives 60, and 2550 by 3300 gives 5100
    // by 6600. The vertical resolution of 600 does not enter into it; a factor of 600/600 would
    // have left the top at 30.
    client.pd_pixel_units = 600;
    client.pd_reservation_id = 77;
    const SCANNER_PARAMETERS p = params(T_GREYSCALE, 8);
    ScanSettings2 t;
    client.ConvertJobTicket2(t, &p);
    EXPECT_EQ(t.xStart(), 300);
    EXPECT_EQ(t.yStart(), 60);
    EXPECT_EQ(t.xExtent(), 5100);
    EXPECT_EQ(t.yExtent(), 6600);
    EXPECT_EQ(t.xResolution(), 300);
    EXPECT_EQ(t.yResolution(), 600);
    EXPECT_EQ(t.reservationId(), 77u);
    EXPECT_EQ(t.transportType(), 0u) << "no connection bound: no binding";
}

TEST(JobTicket, TheToneMapTravelsAsEachGenerationCarriesIt)
{
    NembroScan client("", kIoTypeUsb);
    BYTE gamma[256];
    // The ramp falls from 255, so entry 0 is not zero and a ticket that carries the table can be
    // told from one that does not.
    for (int i = 0; i < 256; ++i) gamma[i] = static_cast<BYTE>(255 - i);
    client.SetGammaTable(gamma);

    const SCANNER_PARAMETERS grey = params(T_GREYSCALE, 8);
    const SCANNER_PARAMETERS lineart = params(T_BW, 1);
    ScanSettings2 second;
    client.ConvertJobTicket2(second, &grey);
    // An assertion, because the memcmp after it reads 256 bytes from the ticket's table.
    ASSERT_EQ(second.gammaTable().length(), 256u);
    EXPECT_EQ(std::memcmp(second.gammaTable().data(), gamma, 256), 0);

    ScanSettings firstGrey, firstLineart;
    client.ConvertJobTicket(firstGrey, &grey);
    client.ConvertJobTicket(firstLineart, &lineart);
    EXPECT_EQ(firstGrey.gammaTable().data()[0], 0) << "only lineart carries it in the first generation";
    EXPECT_EQ(std::memcmp(firstLineart.gammaTable().data(), gamma, 256), 0);
    EXPECT_EQ(firstLineart.duplexFirstPreference(), 1u);
    EXPECT_EQ(firstLineart.duplexSecondPreference(), 3u);
}

// The first generation knows no S3L colour and no infrared.
TEST(JobTicket, FirstGenerationDifferences)
{
    NembroScan client("", kIoTypeUsb);
    const SCANNER_PARAMETERS s3l = params(T_COLOR_S3L, 8);
    const SCANNER_PARAMETERS film = params(T_COLOR, 8, IR, SCAN_METHOD_QPX_NEGATIVE);
    ScanSettings a, b;
    client.ConvertJobTicket(a, &s3l);
    client.ConvertJobTicket(b, &film);
    // The same parameters give 11 in a second-generation ticket.
    EXPECT_EQ(a.colorMode(), 6u);
    EXPECT_EQ(b.inputSource(), 4u);
    EXPECT_EQ(b.bwDither(), 0);
}

TEST(JobTicket, StartScanNeedsParametersAndGeometryFirst)
{
    NembroScan client("", kIoTypeNetwork);
    int32_t stage = 0;
    EXPECT_EQ(client.StartScan(&stage), SCAN_STATUS_INVALID_PARAMETER);
    const SCANNER_PARAMETERS p = params(T_GREYSCALE, 8);
    client.SetScannerParameters(&p);
    EXPECT_EQ(client.StartScan(&stage), SCAN_STATUS_INVALID_PARAMETER) << "no buffer information yet";
    EXPECT_EQ(client.JobState(), STATE_IDLE);
    EXPECT_EQ(stage, 0);
}

TEST(JobTicket, JobControlWithoutAJobDoesNothing)
{
    NembroScan client("", kIoTypeNetwork);
    // read and orientation start out nonzero, so the zeros expected below show that the calls
    // wrote them even though there was no job.
    uint32_t read = 5;
    BYTE buffer[8];
    EXPECT_EQ(client.StopScan(), NEMBRO_SUCCESS);
    EXPECT_EQ(client.ReadScan(buffer, sizeof buffer, &read), SCAN_STATUS_END_OF_PAGE);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(client.Unreserve(), NEMBRO_SUCCESS) << "no reservation: nothing sent";
    int32_t orientation = 9;
    EXPECT_EQ(client.GetTMAOrientation(&orientation), SCAN_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(orientation, 0);
}

}  // namespace
