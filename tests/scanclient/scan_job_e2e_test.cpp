// Scan jobs against the emulated device, over TCP and over USB: each page
// kind read through the client and compared row by row with the page the
// emulator wrote as what a correct driver delivers; feeder jobs, cancels,
// realignment, and each of the device's stream faults ending in its status
// within its bound, with the connection left fit for the next call.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scanclient/nembro_scan.h"
#include "tests/broker/transport/tcp/iiop_test_calls.h"
#include "tests/diag/levelled_lines.h"
#include "tests/diag/log_fixture.h"
#include "tests/platform/scoped_timeout_scale.h"
#include "tests/scanclient/page_rows.h"
#include "tests/scanclient/sample_distance.h"
#include "tests/support/emulator_process.h"
#include "tests/support/loopback_address.h"
#include "tests/support/scoped_state_folder.h"
#include "tests/scanclient/scan_job_session.h"

namespace {

using namespace scan_job_test;
using scan_job_test::Bytes;

const ::testing::Environment* const kBroker = ::testing::AddGlobalTestEnvironment(new iiop_test::BrokerEnvironment);

void expectEachPageKind(bool usb)
{
    Folder shapes;
    struct Case {
        const char* name;
        DWORD mode;
        BYTE bits;
        uint32_t compressionType;
        std::string caps;
        bool jpeg;
    };
    auto turned = [&](int o) {
        return CapabilityShapeFile(shapes.path, "FLATBED", "shape['orientations'] = {'3': " + std::to_string(o) + "}");
    };
    const Case cases[] = {
        {"raw grey", T_GREYSCALE, 8, 1, "flatbed", false},
        {"raw colour", T_COLOR, 8, 1, "flatbed", false},
        {"JPEG sYCC colour", T_COLOR, 8, 4, "flatbed", true},
        {"JPEG grey", T_GREYSCALE, 8, 4, "flatbed", true},
        {"turned", T_GREYSCALE, 8, 1, turned(2), false},
        {"rows reversed", T_GREYSCALE, 8, 1, turned(3), false},
        {"each row reversed", T_COLOR, 8, 1, turned(4), false},
        {"realigned grey", T_GREYSCALE, 8, 1, "adapter", false},
        {"realigned colour", T_COLOR, 8, 1, "adapter", false},
    };
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Session s({.caps = c.caps, .usb = usb});
            ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
            s.client.SetCompressionType(c.compressionType);
            const Read r = scanPage(s.client, pageParams(c.mode, c.bits, 120, 45));
            EXPECT_EQ(r.status, NEMBRO_SUCCESS);
            EXPECT_EQ(s.client.JobState(), STATE_IDLE);
            const Pnm want = readPnm(pageFile(s, r.job, 1, "pnm"));
            ASSERT_GT(want.width, 0);
            EXPECT_EQ(static_cast<uint32_t>(want.width), r.info.dwPixelWidth);
            if (c.jpeg) {
                const Pnm ref = decodeWithReference(pageFile(s, r.job, 1, "jpg"));
                expectSamplesNear(r.bytes, ref.data, 1.0, 8);
            } else {
                EXPECT_EQ(r.bytes, want.data);
            }
            expectConnectionClean(s.client);
        }
    }
}

TEST(ScanJobE2e, EachPageKindAsTheDeviceMeantItOverTcp) { expectEachPageKind(false); }
TEST(ScanJobE2e, EachPageKindAsTheDeviceMeantItOverUsb)
{
    if (!qv::test::kUsbChannel) GTEST_SKIP() << "no USB still-image device here";
    expectEachPageKind(true);
}

// A feeder job of two pages, the back side reflected: the second page starts
// without a new job, and its end of job leaves the client idle.
TEST(ScanJobE2e, AFeederJobPagesOneAfterAnother)
{
    Folder shapes;
    const std::string caps = CapabilityShapeFile(shapes.path, "FEEDER", "shape['feederSheets'] = 1");
    for (bool usb : qv::test::EmulatorChannels()) {
        SCOPED_TRACE(usb ? "USB" : "TCP");
        Session s({.caps = caps, .usb = usb});
        ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
        s.client.SetCompressionType(1);
        s.client.SetDuplex(1);
        Read first = scanPage(s.client, pageParams(T_GREYSCALE, 8, 64, 30, 100, SCAN_METHOD_ADF));
        EXPECT_EQ(first.status, SCAN_STATUS_END_OF_PAGE);
        EXPECT_EQ(s.client.JobState(), STATE_PAUSED);
        EXPECT_EQ(first.bytes, readPnm(pageFile(s, first.job, 1, "pnm")).data);

        int32_t stage = 0;
        ASSERT_EQ(s.client.StartScan(&stage), NEMBRO_SUCCESS);
        Read second;
        readPage(s.client, second);
        EXPECT_EQ(second.status, SCAN_STATUS_END_OF_PAGE);
        EXPECT_EQ(second.bytes, readPnm(pageFile(s, first.job, 2, "pnm")).data);
        EXPECT_EQ(s.client.JobState(), STATE_IDLE);
        EXPECT_EQ(s.client.JobId(), 0u);
        EXPECT_EQ(s.traced("job " + std::to_string(first.job) + " submitted"), 1);
        EXPECT_EQ(s.traced("page-start"), 2);
        expectConnectionClean(s.client);
    }
}

// Pages turned or reflected whose end comes in a packet of no octets after
// every row: each is the device's page row by row, over either channel, a
// duplex sheet's reflected back side among them.
TEST(ScanJobE2e, ATurnedPageWhoseEndComesAloneIsTheDevicesOwn)
{
    Folder shapes;
    const auto turned = [&](int o) {
        return CapabilityShapeFile(shapes.path, "FLATBED", "shape['orientations'] = {'3': " + std::to_string(o) + "}");
    };
    const std::string duplex = CapabilityShapeFile(shapes.path, "FEEDER", "shape['feederSheets'] = 1");
    struct Case {
        const char* name;
        DWORD mode;
        std::string caps;
        bool duplex;
        char orientation;  // of the page checked, as the device traced it
    };
    const Case cases[] = {
        {"turned grey", T_GREYSCALE, turned(2), false, '2'},
        {"turned colour", T_COLOR, turned(2), false, '2'},
        {"rows reversed", T_GREYSCALE, turned(3), false, '3'},
        {"each row reversed", T_COLOR, turned(4), false, '4'},
        {"duplex back side, rows reversed", T_COLOR, duplex, true, '3'},
    };
    for (bool usb : qv::test::EmulatorChannels())
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (usb ? " over USB" : " over TCP"));
            Session s({.caps = c.caps, .faults = {"empty-eop-packet"}, .usb = usb});
            ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
            s.client.SetCompressionType(1);
            s.client.SetDuplex(c.duplex ? 1 : 0);
            const WORD method = c.duplex ? SCAN_METHOD_ADF : SCAN_METHOD_FLATBED;
            Read page = scanPage(s.client, pageParams(c.mode, 8, 120, 45, 100, method));
            const uint32_t job = page.job;
            if (c.duplex) {
                EXPECT_EQ(page.status, SCAN_STATUS_END_OF_PAGE);
                expectRows(page.bytes, readPnm(pageFile(s, job, 1, "pnm")).data, page.info.dwBytesPerLine);
                int32_t stage = 0;
                ASSERT_EQ(s.client.StartScan(&stage), NEMBRO_SUCCESS);
                page.bytes.clear();
                readPage(s.client, page);
                EXPECT_EQ(page.status, SCAN_STATUS_END_OF_PAGE);
            } else {
                EXPECT_EQ(page.status, NEMBRO_SUCCESS);
            }
            const int number = c.duplex ? 2 : 1;
            const std::vector<std::string> started =
                s.lines("page-start " + std::to_string(job) + " " + std::to_string(number) + " ");
            ASSERT_EQ(started.size(), 1u);
            EXPECT_EQ(started[0].back(), c.orientation) << started[0];
            expectRows(page.bytes, readPnm(pageFile(s, job, number, "pnm")).data, page.info.dwBytesPerLine);
            EXPECT_EQ(s.client.JobState(), STATE_IDLE);
            expectConnectionClean(s.client);
        }
}

// A cancel on request, in mid-page and after the device sent the page's end,
// leaves the client idle with nothing of the job in the connection; while
// idle it does nothing.
TEST(ScanJobE2e, AJobIsCancelledOnRequest)
{
    for (bool usb : qv::test::EmulatorChannels()) {
        SCOPED_TRACE(usb ? "USB" : "TCP");
        Session s({.usb = usb});
        ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
        EXPECT_EQ(s.client.StopScan(), NEMBRO_SUCCESS) << "idle";

        startJob(s);
        Bytes buffer(1500);
        uint32_t got = 0;
        ASSERT_EQ(s.client.ReadScan(buffer.data(), 1500, &got), NEMBRO_SUCCESS);
        EXPECT_EQ(s.client.StopScan(), NEMBRO_SUCCESS);
        EXPECT_EQ(s.client.JobState(), STATE_IDLE);
        EXPECT_FALSE(s.client.PageOpen());
        EXPECT_EQ(s.traced("cancel"), 1);
        expectConnectionClean(s.client);

        // The whole page has left the device before the cancel comes.
        startJob(s, 20);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (s.traced("packet") == 0 || s.lines("packet").back().find(" 1 0 ") == std::string::npos) {
            if (std::chrono::steady_clock::now() > until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(s.client.StopScan(), NEMBRO_SUCCESS);
        EXPECT_EQ(s.client.JobState(), STATE_IDLE);
        expectConnectionClean(s.client);

        const Read next = scanPage(s.client, pageParams(T_GREYSCALE, 8, 40, 10));
        EXPECT_EQ(next.status, NEMBRO_SUCCESS);
        EXPECT_EQ(next.bytes, readPnm(pageFile(s, next.job, 1, "pnm")).data);
    }
}

TEST(ScanJobE2e, ADeviceCancelEndsTheJob)
{
    Session s({.faults = {"device-cancel:2"}});
    ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
    s.client.SetCompressionType(1);
    const Read r = scanPage(s.client, pageParams(T_GREYSCALE, 8, 100, 100));
    EXPECT_EQ(r.status, SCAN_STATUS_JOB_CANCELLED);
    EXPECT_EQ(s.client.JobState(), STATE_IDLE);
    EXPECT_FALSE(s.client.PageOpen());
    expectConnectionClean(s.client);
}

// 5000 columns come in runs of 2048, 2048 and 904, asked for by the count
// held; a page that needs no realignment before any that did is delivered
// as it came.
TEST(ScanJobE2e, RealignmentInRunsAndOnlyWhereNeeded)
{
    Folder shapes;
    const std::string caps = CapabilityShapeFile(
        shapes.path, "ADAPTER", "shape['capabilities']['inputSources'][0]['colorModes'].append(s._mode(codes.GREY, 1, grey_channels=(5,)))");
    Session s({.caps = caps});
    ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
    s.client.SetCompressionType(1);
    const Read lineart = scanPage(s.client, pageParams(T_BW, 1, 64, 20));
    EXPECT_EQ(lineart.status, NEMBRO_SUCCESS);
    EXPECT_EQ(s.client.Realignment().pd_realignment_info.needsRealignment(), 0);
    EXPECT_EQ(lineart.bytes, readPnm(pageFile(s, lineart.job, 1, "pnm")).data);

    const Read wide = scanPage(s.client, pageParams(T_GREYSCALE, 8, 5000, 6, 600));
    EXPECT_EQ(wide.status, NEMBRO_SUCCESS);
    ASSERT_EQ(wide.info.dwPixelWidth, 5000u);
    EXPECT_EQ(wide.bytes, readPnm(pageFile(s, wide.job, 1, "pnm")).data);
    const std::vector<std::string> runs = s.lines("realignment-data");
    const std::string job = std::to_string(wide.job);
    EXPECT_EQ(runs, (std::vector<std::string>{"realignment-data " + job + " 1 0 2048", "realignment-data " + job + " 1 2048 2048",
                                               "realignment-data " + job + " 1 4096 904"}));
}

// Each fault of the device's stream ends the page in its status within its
// bound, and the client goes on: idle, and the next call answered.
TEST(ScanJobE2e, StreamFaultsEndThePageInTheirStatus)
{
    struct Case {
        const char* fault;
        nembro_status status;
        bool samePage;  // the page still arrives whole
        bool closes;    // the device ends the connection
    };
    const Case cases[] = {
        {"truncated-packet:2", SCAN_STATUS_DATA_ERROR, false, true},
        {"reset-mid-page:2", SCAN_STATUS_DATA_ERROR, false, true},
        {"oversize-packet:2", SCAN_STATUS_DATA_ERROR, false, true},
        {"silent-mid-page:2", SCAN_STATUS_DATA_ERROR, false, false},
        {"byte-order-packet:1", NEMBRO_SUCCESS, true, false},
        {"eoj-without-eop", NEMBRO_SUCCESS, true, false},
        {"odd-splits", NEMBRO_SUCCESS, true, false},
    };
    for (bool usb : qv::test::EmulatorChannels()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.fault << (usb ? " over USB" : " over TCP"));
            // The silent device is given up on after 210 s scaled to about four.
            Session s({.faults = {c.fault}, .usb = usb, .scale = "0.02"});
            ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
            s.client.SetCompressionType(1);
            const auto began = std::chrono::steady_clock::now();
            const Read r = scanPage(s.client, pageParams(T_GREYSCALE, 8, 100, 60));
            const auto took = std::chrono::steady_clock::now() - began;
            EXPECT_EQ(r.status, c.status);
            EXPECT_LT(took, std::chrono::seconds(20));
            EXPECT_EQ(s.client.JobState(), STATE_IDLE);
            EXPECT_FALSE(s.client.PageOpen());
            if (c.samePage) {
                EXPECT_EQ(r.bytes, readPnm(pageFile(s, r.job, 1, "pnm")).data);
            }
            // A TCP call after a closed connection goes on a new one; a USB
            // channel the device closed is gone for good.
            if (!usb || !c.closes) expectConnectionClean(s.client);
        }
    }
}

// While a page is open its packets share the connection with replies: a
// two-way call then is refused and the page still arrives whole.
TEST(ScanJobE2e, NoTwoWayCallWhileAPageIsOpen)
{
    Session s({});
    ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
    startJob(s, 30);
    const SCANNER_PARAMETERS p = pageParams(T_GREYSCALE, 8, 200, 30);
    BUFFER_INFO info{};
    BYTE loaded = 0;
    uint32_t state = 0;
    EXPECT_EQ(s.client.GetBufferInfo(&p, &info), SCAN_STATUS_INVALID_STATE);
    EXPECT_EQ(s.client.IsADFReady(&loaded), SCAN_STATUS_INVALID_STATE);
    EXPECT_EQ(s.client.GetUserReadyToScanState(&state), SCAN_STATUS_INVALID_STATE);
    s.client.pd_got_caps = 0;  // as a compression level may leave it
    SCANNER_CAPABILITIES caps{};
    EXPECT_EQ(s.client.GetScannerCapabilities(&caps), SCAN_STATUS_INVALID_STATE);
    Read r;
    r.job = s.client.JobId();
    readPage(s.client, r);
    EXPECT_EQ(r.status, NEMBRO_SUCCESS);
    EXPECT_EQ(r.bytes, readPnm(pageFile(s, r.job, 1, "pnm")).data);
    expectConnectionClean(s.client);
}

// A realignment the device cannot deliver cancels the job, whose packets are
// read off before the failure is reported.
TEST(ScanJobE2e, RealignmentTheDeviceCannotGive)
{
    {
        Session s({.caps = "adapter", .faults = {"device-result:2@GetRealignmentData"}});
        ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
        s.client.SetCompressionType(1);
        const SCANNER_PARAMETERS p = pageParams(T_GREYSCALE, 8, 100, 20);
        BUFFER_INFO info{};
        ASSERT_EQ(s.client.GetBufferInfo(&p, &info), NEMBRO_SUCCESS);
        s.client.SetScannerParameters(&p);
        int32_t stage = 0;
        EXPECT_EQ(s.client.StartScan(&stage), SCAN_STATUS_NO_RESOURCES);
        EXPECT_EQ(stage, 2);
        EXPECT_EQ(s.client.JobState(), STATE_IDLE);
        EXPECT_FALSE(s.client.PageOpen());
        EXPECT_EQ(s.traced("cancel"), 1);
        expectConnectionClean(s.client);
    }
}

// The lines of a feeder job of two pages, with and without the realignment
// that each page start fetches, and of the reservation and the adapter's
// orientation around it, at their levels.
struct JobControlLog : LogTest {
    JobControlLog()
    {
        WriteSettings(1, 0xFFFFFFFF, kLogDestinationDebugger);
        CLogSettings::GetInstance(kDriverClsid);
    }
};

TEST_F(JobControlLog, EachStepWritesItsLines)
{
    constexpr DWORD kEntry = 0x2, kDetail = 0x8, kRecords = 0x10, kProgress = 0x40;
    struct Case {
        const char* name;
        const char* change;
        std::vector<LoggedLine> want;
        std::vector<std::pair<DWORD, const char*>> patterns;
    };
    const Case cases[] = {
        {"realignment at each page", "shape['capabilitiesEx']['mayNeedRealignment'] = 1",
         {{kEntry, "NembroScan:StartScan: entry"},
          {kProgress, "NembroScan:StartScan : Submitting scan job (orb2)"},
          {kDetail, "Start Page"},
          {kProgress, "NembroScan:StartScan:GetRealignmentInfo (STATE_IDLE)"},
          {kRecords, "NembroScan::RealignmentInfo"},
          {kRecords, "lColumns        : 0"},
          {kProgress, "NembroScan:GetRealignmentInfo Realignment Required 1 Columns[64], MaxOffset[32], Channels[3]"},
          {kProgress, "NembroScan:GetRealignmentInfo allocate memory for global offsets and channel_offsets we need 134 "
                      "of memory"},
          {kProgress, "NembroScan:GetRealignmentInfo allocate memory for local offsets and channel_offsets we need 134 "
                      "of memory"},
          {kProgress, "NembroScan:StartScan RealignmentData buffer wanted 64 current total 64"},
          {kDetail, "NembroScan:StartScan RealignmentData: 1st 20 offsets"},
          {kProgress, "NembroScan:StartScan RealignmentData: channel_offsets: [0][0]"},
          {kProgress, "NembroScan:StartScan RealignmentData: channel_offsets: [1][16]"},
          {kProgress, "NembroScan:StartScan RealignmentData: channel_offsets: [2][32]"},
          {kProgress, "NembroScan:StartScan:RealignmentInfo (STATE_IDLE)"},
          {kRecords, "NembroScan::RealignmentInfo"},
          {kRecords, "lColumns        : 64"},
          {kProgress, "NembroScan:StartScan:Start Page after paused state"},
          {kProgress, "NembroScan:StartScan:GetRealignmentInfo (PAUSED STATE)"},
          {kRecords, "lColumns        : 0"},
          {kRecords, "lColumns        : 64"},
          {kProgress, "NembroScan:StartScan:Start Page after New Image in paused state"}},
         {{kEntry, R"(NembroScan:GetRealignmentInfo: entry threadId 0x[0-9a-f]+ \(-?\d+\))"},
          {kProgress, R"(NembroScan:StartScan RealignmentData: \[19\]\[\d+\])"}}},
        {"no realignment, a reservation and the adapter", "pass",
         {{kDetail, "NembroScan:StartScan:RealignmentInfo (STATE_IDLE) No realignment needed"},
          {kProgress, "NembroScan:StartScan:RealignmentInfo (STATE_IDLE)"},
          {kRecords, "NembroScan::RealignmentInfo"},
          {kProgress, "NembroScan:StartScan:Start Page after paused state"},
          {kProgress, "NembroScan:StartScan:GetRealignmentInfo (PAUSED STATE); no realignment needed"},
          {kProgress, "NembroScan:StartScan:Start Page after New Image in paused state"},
          {kEntry, " NembroScan::Reserve: nembro_status 0"},
          {kEntry, " NembroScan::Reserve: nembro_status 0"},
          {kEntry, "NembroScan:GetTMAOrientation: entry pd_scan2 1"},
          {kEntry, "NembroScan:GetTMAOrientation: entry pd_scan2 1 TRUE = 1"},
          {kEntry, " NembroScan::Unreserve: nembro_status 0"},
          {kEntry, " NembroScan::Unreserve: nembro_status 0"}},
         {}},
    };
    Folder shapes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string caps =
            CapabilityShapeFile(shapes.path, "FEEDER", std::string("shape['feederSheets'] = 1; ") + c.change);
        Session s({.caps = caps});
        ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
        auto* log = new RecordingLog;
        s.client.pd_log.reset(log);
        SameWriterAsLast();
        s.client.SetCompressionType(1);
        s.client.SetDuplex(1);
        const Read first = scanPage(s.client, pageParams(T_GREYSCALE, 8, 64, 30, 100, SCAN_METHOD_ADF));
        EXPECT_EQ(first.status, SCAN_STATUS_END_OF_PAGE);
        int32_t stage = 0;
        ASSERT_EQ(s.client.StartScan(&stage), NEMBRO_SUCCESS);
        Read second;
        readPage(s.client, second);
        EXPECT_EQ(second.status, SCAN_STATUS_END_OF_PAGE);
        EXPECT_EQ(s.client.Reserve(), NEMBRO_SUCCESS);
        EXPECT_EQ(s.client.Reserve(), NEMBRO_SUCCESS) << "already held";
        int32_t orientation = 0;
        s.client.GetTMAOrientation(&orientation);
        EXPECT_EQ(s.client.Unreserve(), NEMBRO_SUCCESS);
        EXPECT_EQ(s.client.Unreserve(), NEMBRO_SUCCESS) << "none held";
        ExpectLines(log->lines(), c.want);
        for (const auto& [level, pattern] : c.patterns) ExpectLineMatching(log->lines(), level, pattern);
    }
}

}  // namespace
