// Devices that behave otherwise than the common one, each legitimately: a
// call answered with a system exception or cut after it went, a page ended by
// an empty packet, a cancel honoured only after the page's end, a stream that
// never ends, packets beyond the page, realignment tables wider than the page
// or short of channel offsets, a later "no realignment needed", a refusal of
// Reserve that carries an id. Every page ends, every drain is bounded, every
// call reaches the device once, and no connection outlives its use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "broker/transport/tcp/iiop_transport.h"
#include "scanclient/image_limits.h"
#include "scanclient/image_log.h"
#include "tests/scanclient/scan_job_session.h"
#include "tests/support/process_resources.h"
#include "tests/support/scoped_state_folder.h"

namespace {

using namespace scan_job_test;
using Clock = std::chrono::steady_clock;

// A StartScan whose realignment fetch the device refuses, on the adapter.
nembro_status startWithRefusedRealignment(Session& s, int32_t* stage)
{
    s.client.SetCompressionType(1);
    const SCANNER_PARAMETERS p = pageParams(T_GREYSCALE, 8, 100, 20);
    BUFFER_INFO info{};
    EXPECT_EQ(s.client.GetBufferInfo(&p, &info), NEMBRO_SUCCESS);
    s.client.SetScannerParameters(&p);
    return s.client.StartScan(stage);
}

// The device's exception, and a failure after the request went out, reach the
// caller as they are: the call is not sent a second time.
TEST(JobEndE2e, ACallThatReachedTheDeviceIsNotSentAgain)
{
    {
        Session s({.faults = {"system-exception:NoPermission@Reserve#1"}});
        ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
        EXPECT_EQ(s.client.Reserve(), NEMBRO_NO_PERMISSION);
        EXPECT_EQ(s.client.pd_reservation_id, 0u);
        EXPECT_EQ(s.traced("request tcp Reserve "), 1);
        EXPECT_EQ(s.traced("connect service"), 1) << "the proxy keeps its connection";
        EXPECT_EQ(s.client.Reserve(), NEMBRO_SUCCESS);
        EXPECT_EQ(s.traced("connect service"), 1);
    }
    {
        // The device made the job; its reply is cut: no second job.
        Session s({.faults = {"reset-mid-reply@SubmitJob#1"}});
        ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
        s.client.SetCompressionType(1);
        const Read r = scanPage(s.client, pageParams(T_GREYSCALE, 8, 40, 10));
        EXPECT_NE(r.status, NEMBRO_SUCCESS);
        EXPECT_EQ(s.traced("request tcp SubmitJob "), 1);
        EXPECT_EQ(s.traced("job 1 submitted"), 1);
        EXPECT_EQ(s.traced("job 2 "), 0);
    }
}

// A page that broke ends its connection; the next job's ticket still names
// a live one: a StartScan right after it succeeds.
TEST(JobEndE2e, AJobAfterAnEndedConnectionNamesALiveOne)
{
    Session s({.faults = {"truncated-packet:2#1"}});
    ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
    s.client.SetCompressionType(1);
    ASSERT_EQ(scanPage(s.client, pageParams(T_GREYSCALE, 8, 100, 60)).status, SCAN_STATUS_DATA_ERROR);
    int32_t stage = 0;
    ASSERT_EQ(s.client.StartScan(&stage), NEMBRO_SUCCESS);
    Read r;
    r.job = s.client.JobId();
    readPage(s.client, r);
    EXPECT_EQ(r.status, NEMBRO_SUCCESS);
    EXPECT_EQ(r.bytes, readPnm(pageFile(s, r.job, 1, "pnm")).data);
}

// Scans whose SubmitJob dies with its connection, a few hundred of them: each
// failed call's connection is freed when it is dropped, so neither the
// connections, the descriptors nor the memory grow; the disconnect frees the
// last one.
TEST(JobEndE2e, FailingScansLeaveNoConnectionBehind)
{
    constexpr int kScans = 300;
    Session s({.faults = {"reset-mid-reply@SubmitJob"}});
    ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
    s.client.SetCompressionType(1);
    const SCANNER_PARAMETERS p = pageParams(T_GREYSCALE, 8, 40, 10);
    BUFFER_INFO info{};
    ASSERT_EQ(s.client.GetBufferInfo(&p, &info), NEMBRO_SUCCESS);
    s.client.SetScannerParameters(&p);
    int32_t stage = 0;
    for (int i = 0; i < 20; ++i) s.client.StartScan(&stage);  // the process settles first
    const uint32_t descriptors = qv::test::OpenHandleCount();
    const int64_t memory = qv::test::ResidentKilobytes();
    const auto began = Clock::now();
    for (int i = 0; i < kScans; ++i) EXPECT_NE(s.client.StartScan(&stage), NEMBRO_SUCCESS);
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(60));
    EXPECT_LE(IIOP_Transport::listening_point_count(), 1u);
    EXPECT_LE(qv::test::OpenHandleCount(), descriptors + 2);
#ifndef __SANITIZE_ADDRESS__
    // (The sanitizer keeps freed memory in quarantine; its leak check at exit
    // stands in for this count there.)
    EXPECT_LT(qv::test::ResidentKilobytes() - memory, 4 * 1024) << "about 65 KB a scan would be 19 MB";
#else
    (void)memory;
#endif
    s.client.Disconnect();
    EXPECT_EQ(IIOP_Transport::listening_point_count(), 0u);
}

// A device that finishes its page before it honours a cancel: the drain
// after a failed realignment fetch, and StopScan's, read across the page's
// end to the cancel, bounded, and leave the connection clean.
TEST(JobEndE2e, DrainsReadAcrossAPageTheDeviceFinishedFirst)
{
    for (bool usb : qv::test::EmulatorChannels()) {
        SCOPED_TRACE(usb ? "USB" : "TCP");
        {
            Session s({.caps = "adapter", .faults = {"device-result:2@GetRealignmentData", "late-cancel"}, .usb = usb});
            ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
            int32_t stage = 0;
            EXPECT_EQ(startWithRefusedRealignment(s, &stage), SCAN_STATUS_NO_RESOURCES);
            EXPECT_EQ(stage, 2);
            EXPECT_EQ(s.client.JobState(), STATE_IDLE);
            expectConnectionClean(s.client);
        }
        Session s({.faults = {"late-cancel"}, .usb = usb});
        ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
        startJob(s);
        Bytes buffer(1500);
        uint32_t got = 0;
        ASSERT_EQ(s.client.ReadScan(buffer.data(), 1500, &got), NEMBRO_SUCCESS);
        EXPECT_EQ(s.client.StopScan(), NEMBRO_SUCCESS);
        EXPECT_EQ(s.client.JobState(), STATE_IDLE);
        EXPECT_FALSE(s.client.PageOpen());
        expectConnectionClean(s.client);
        const Read next = scanPage(s.client, pageParams(T_GREYSCALE, 8, 40, 10));
        EXPECT_EQ(next.status, NEMBRO_SUCCESS);
        EXPECT_EQ(next.bytes, readPnm(pageFile(s, next.job, 1, "pnm")).data);
    }
}

// A device that streams without an end flag, ignoring the cancel: StopScan's
// drain ends at the page's bound, the data connection is ended, and the next
// call goes on a new one.
TEST(JobEndE2e, ADrainOfAStreamWithoutEndIsBounded)
{
    Session s({.faults = {"endless-page"}});
    ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
    startJob(s, 50);
    Bytes buffer(1500);
    uint32_t got = 0;
    ASSERT_EQ(s.client.ReadScan(buffer.data(), 1500, &got), NEMBRO_SUCCESS);
    const auto began = Clock::now();
    EXPECT_EQ(s.client.StopScan(), NEMBRO_SUCCESS);
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(20));
    EXPECT_EQ(s.client.JobState(), STATE_IDLE);
    expectConnectionClean(s.client);
}

// Between the pages of a feeder job StopScan ends the job on the device: the
// next StartScan, even a flatbed scan, submits a job of its own.
TEST(JobEndE2e, StopBetweenPagesEndsTheJob)
{
    Folder shapes;
    const std::string caps = CapabilityShapeFile(shapes.path, "FEEDER", "shape['feederSheets'] = 2");
    Session s({.caps = caps});
    ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
    s.client.SetCompressionType(1);
    const Read first = scanPage(s.client, pageParams(T_GREYSCALE, 8, 64, 30, 100, SCAN_METHOD_ADF));
    ASSERT_EQ(first.status, SCAN_STATUS_END_OF_PAGE);
    ASSERT_EQ(s.client.JobState(), STATE_PAUSED);
    EXPECT_EQ(s.client.StopScan(), NEMBRO_SUCCESS);
    EXPECT_EQ(s.client.JobState(), STATE_IDLE);
    EXPECT_EQ(s.traced("cancel " + std::to_string(first.job) + " accepted"), 1);
    expectConnectionClean(s.client);
    const Read flatbed = scanPage(s.client, pageParams(T_GREYSCALE, 8, 40, 10));
    EXPECT_EQ(flatbed.status, NEMBRO_SUCCESS);
    EXPECT_NE(flatbed.job, first.job);
    EXPECT_EQ(flatbed.bytes, readPnm(pageFile(s, flatbed.job, 1, "pnm")).data);
}

// A pipeline error in mid-page cancels and drains the job: the next calls'
// replies are not lost among its packets, and the release goes once.
TEST(JobEndE2e, APipelineErrorInMidPageEndsTheJobOnTheDevice)
{
    Folder shapes;
    const std::string caps = CapabilityShapeFile(shapes.path, "FLATBED", "shape['orientations'] = {'3': 5}");
    Session s({.caps = caps});
    ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
    ASSERT_EQ(s.client.Reserve(), NEMBRO_SUCCESS);
    s.client.SetCompressionType(1);
    const Read r = scanPage(s.client, pageParams(T_GREYSCALE, 8, 100, 100));
    EXPECT_EQ(r.status, SCAN_STATUS_PIPELINE_ERROR);
    EXPECT_EQ(s.client.JobState(), STATE_IDLE);
    EXPECT_EQ(s.traced("cancel " + std::to_string(r.job) + " "), 1);
    EXPECT_EQ(s.client.Unreserve(), NEMBRO_SUCCESS);
    EXPECT_EQ(s.traced("request tcp Unreserve "), 1);
    expectConnectionClean(s.client);
}

// A broken page does not leave the device reserved: the reservation is
// released on the device, and another client may reserve it.
TEST(JobEndE2e, ABrokenPageReleasesTheReservation)
{
    Session s({.faults = {"silent-mid-page:1", "sticky-reservation"}, .scale = "0.02"});
    ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
    ASSERT_EQ(s.client.Reserve(), NEMBRO_SUCCESS);
    s.client.SetCompressionType(1);
    const Read r = scanPage(s.client, pageParams(T_GREYSCALE, 8, 100, 60));
    EXPECT_EQ(r.status, SCAN_STATUS_DATA_ERROR);
    EXPECT_EQ(s.client.pd_reservation_id, 0u);
    EXPECT_EQ(s.client.Unreserve(), NEMBRO_SUCCESS) << "nothing left to release";
    NembroScan other(("\\name:" + s.emulator.address() + "\\port:9500").c_str(), static_cast<int32_t>(kIoTypeNetwork));
    ASSERT_EQ(other.Connect(), NEMBRO_SUCCESS);
    EXPECT_EQ(other.Reserve(), NEMBRO_SUCCESS);
    other.Disconnect();
}

// Packets the page cannot take end it with a data error at once; an empty
// packet that ends the page ends it whole.
TEST(JobEndE2e, APageEndsWhateverItsPacketsAre)
{
    struct Case {
        const char* fault;
        nembro_status status;
    };
    const Case cases[] = {
        {"overlong-packet:4000000", SCAN_STATUS_DATA_ERROR},
        {"empty-eop-packet", NEMBRO_SUCCESS},
    };
    for (const Case& c : cases) {
        for (uint32_t compression : {1u, 4u}) {
            SCOPED_TRACE(testing::Message() << c.fault << " compression " << compression);
            Session s({.faults = {c.fault}});
            ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
            s.client.SetCompressionType(compression);
            const auto began = Clock::now();
            const Read r = scanPage(s.client, pageParams(T_GREYSCALE, 8, 100, 60));
            EXPECT_LT(Clock::now() - began, std::chrono::seconds(20));
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(s.client.JobState(), STATE_IDLE);
            if (c.status == NEMBRO_SUCCESS && compression == 1) {
                EXPECT_EQ(r.bytes, readPnm(pageFile(s, r.job, 1, "pnm")).data);
            }
            expectConnectionClean(s.client);
        }
    }
}

// What a device's realignment may legitimately be: a table wider than the
// page (its first columns realign it), and "not needed" on a later page
// because the offsets have not changed (the last page's realign it).
TEST(JobEndE2e, RealignmentAsTheDeviceGivesIt)
{
    {
        Session s({.caps = "adapter", .faults = {"wide-realignment:300"}});
        ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
        s.client.SetCompressionType(1);
        const Read r = scanPage(s.client, pageParams(T_GREYSCALE, 8, 100, 20));
        EXPECT_EQ(r.status, NEMBRO_SUCCESS);
        EXPECT_EQ(s.client.Realignment().pd_realignment_columns, 400u);
        EXPECT_EQ(r.bytes, readPnm(pageFile(s, r.job, 1, "pnm")).data);
    }
    {
        Session s({.caps = "adapter", .faults = {"realignment-once"}});
        ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
        s.client.SetCompressionType(1);
        for (int page = 0; page < 2; ++page) {
            SCOPED_TRACE(page);
            const Read r = scanPage(s.client, pageParams(T_GREYSCALE, 8, 100, 20));
            EXPECT_EQ(r.status, NEMBRO_SUCCESS);
            EXPECT_EQ(r.bytes, readPnm(pageFile(s, r.job, 1, "pnm")).data) << "realigned";
        }
        EXPECT_EQ(s.traced("realignment-info "), 2);
        EXPECT_EQ(s.traced("realignment-data "), 1);
    }
    // Too few channel offsets, and a column count no realignment takes
    // (nothing is sized by it, nothing fetched), end the page at once.
    for (const char* fault : {"few-channel-offsets:2", "huge-realignment"}) {
        SCOPED_TRACE(fault);
        Session s({.caps = "adapter", .faults = {fault}});
        ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
        int32_t stage = 0;
        const auto began = Clock::now();
        EXPECT_EQ(startWithRefusedRealignment(s, &stage), SCAN_STATUS_DATA_ERROR);
        EXPECT_LT(Clock::now() - began, std::chrono::seconds(20));
        EXPECT_EQ(stage, 2);
        EXPECT_EQ(s.client.JobState(), STATE_IDLE);
        expectConnectionClean(s.client);
    }
}

// A refusal of Reserve that carries an id reserves nothing: the id is not
// kept, and the next Reserve asks the device again.
TEST(JobEndE2e, AReserveRefusalKeepsNoId)
{
    Session s({.faults = {"refuse-reserve-with-id:77"}});
    ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
    EXPECT_EQ(s.client.Reserve(), SCAN_STATUS_INVALID_STATE);
    EXPECT_EQ(s.client.pd_reservation_id, 0u);
    EXPECT_EQ(s.client.Reserve(), SCAN_STATUS_INVALID_STATE);
    EXPECT_EQ(s.traced("request tcp Reserve "), 2);
}

// The image-log device setting makes the raw log of a job's first page: one
// file named as the system names its temporary files, holding every octet
// the device sent. On Windows the folder is the user's, which other tests'
// files share.
TEST(JobEndE2e, TheImageLogSettingLogsTheFirstPageRaw)
{
    ScopedStateFolder state;
    const std::filesystem::path logs = ImageLogFolder();
    std::filesystem::create_directories(logs);
    std::vector<std::filesystem::path> before;
    for (const auto& e : std::filesystem::directory_iterator(logs)) before.push_back(e.path());
    Session s({});
    ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
    s.client.SetSwitchValues(0, 0, 1);
    s.client.SetCompressionType(1);
    const Read r = scanPage(s.client, pageParams(T_GREYSCALE, 8, 100, 30));
    ASSERT_EQ(r.status, NEMBRO_SUCCESS);
    std::vector<std::filesystem::path> made;
    for (const auto& e : std::filesystem::directory_iterator(logs))
        if (std::find(before.begin(), before.end(), e.path()) == before.end()) made.push_back(e.path());
    ASSERT_EQ(made.size(), 1u);
    const std::string name = made[0].filename().string();
    EXPECT_EQ(name.rfind(kImageLogPrefix, 0), 0u);
    // Windows names files alike in either case, and Wine writes this one in
    // small letters.
    std::string suffix = name.substr(name.size() - 4);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::toupper(c); });
    EXPECT_EQ(suffix, ".TMP");
    std::ifstream f(made[0], std::ios::binary);
    const Bytes logged{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    EXPECT_EQ(logged, readPnm(pageFile(s, r.job, 1, "sent.pnm")).data);
    f.close();
    std::error_code ec;
    std::filesystem::remove(made[0], ec);
}

}  // namespace
