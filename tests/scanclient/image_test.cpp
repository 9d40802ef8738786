// The page reader over a connection whose octets the test builds: packets
// become rows in the caller's buffer, page ends and cancels are reported as
// the packets say, faults in the stream end the page with their status, and
// nothing of the page is left in the connection.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "scanclient/image.h"
#include "tests/imaging/synthetic_page.h"
#include "tests/scanclient/packet_stream.h"
#include "tests/scanclient/page_rows.h"
#include "tests/scanclient/sample_distance.h"
#include "tests/support/memory_listening_point.h"
#include "tests/support/scoped_state_folder.h"
#include "platform/common_app_data.h"
#include "scanclient/image_limits.h"

namespace {

using namespace scanclient_test;
using qv::test::HeldPoint;
using qv::test::MemoryListeningPoint;

struct PageSetup {
    uint32_t compression = 1;
    uint32_t colorMode = 6;
    uint32_t bitDepth = 8;
    uint32_t width = 4;
    uint32_t height = 3;
};

ScanSettings2 ticketOf(const PageSetup& s)
{
    ScanSettings2 t;
    t.compression(s.compression);
    t.colorMode(s.colorMode);
    t.bitDepth(s.bitDepth);
    t.xResolution(300);
    t.yResolution(300);
    t.transportType(2);
    return t;
}

BUFFER_INFO geometryOf(const PageSetup& s)
{
    BUFFER_INFO g{};
    g.dwPixelWidth = s.width;
    g.dwPixelHeight = s.height;
    g.dwBytesPerLine = s.width * (s.bitDepth >= 24 ? 3 : 1);
    return g;
}

struct Outcome {
    Bytes bytes;
    nembro_status status = NEMBRO_SUCCESS;
    int32_t endOfPage = 0, endOfJob = 0, cancel = 0;
    std::vector<uint32_t> perCall;
};

// Reads until the page ends or a call fails, in calls of `chunk` bytes.
Outcome readPage(Image& image, uint32_t chunk)
{
    Outcome o;
    std::vector<uint8_t> buffer(chunk);
    for (int calls = 0; calls < 10000; ++calls) {
        uint32_t actual = 0;
        o.status = image.GetUncompressedBuffer(buffer.data(), chunk, &actual, &o.endOfPage, &o.endOfJob, &o.cancel);
        o.perCall.push_back(actual);
        o.bytes.insert(o.bytes.end(), buffer.begin(), buffer.begin() + actual);
        if (o.status != NEMBRO_SUCCESS || o.endOfPage || o.endOfJob || o.cancel) break;
    }
    return o;
}

// A second-generation page reader over `stream`, with the connection held.
struct Reader {
    HeldPoint<MemoryListeningPoint> point;
    BUFFER_INFO geometry;
    RealignmentInfo realignment;
    std::unique_ptr<Image> image;

    Reader(const Bytes& stream, const PageSetup& setup)
        : point(new MemoryListeningPoint(stream)), geometry(geometryOf(setup)),
          image(std::make_unique<Image>(ticketOf(setup), &geometry, realignment, nullptr, nullptr, point.get()))
    {
    }
};

// Rows of `width` grey pixels numbered so that any reordering shows.
Bytes numberedPage(uint32_t width, uint32_t height, uint32_t comps = 1)
{
    Bytes page(width * height * comps);
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 7 + 3);
    return page;
}

// The page as the device's orientation code says it travelled, undone.
Bytes upright(const Bytes& page, uint32_t width, uint32_t height, uint32_t comps, bool mirror, bool flip)
{
    Bytes out(page.size());
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < comps; ++c) {
                const uint32_t sy = flip ? height - 1 - y : y;
                const uint32_t sx = mirror ? width - 1 - x : x;
                out[(y * width + x) * comps + c] = page[(sy * width + sx) * comps + c];
            }
    return out;
}

TEST(Image, PassThroughFillsTheCallersBufferAcrossPackets)
{
    const Bytes page = numberedPage(250, 10);
    std::vector<Packet> packets = {{Bytes(page.begin(), page.begin() + 1000)},
                                   {Bytes(page.begin() + 1000, page.begin() + 2000)},
                                   {Bytes(page.begin() + 2000, page.end())}};
    packets.back().endOfPage = true;
    packets.back().totalLines = 10;
    Reader r(streamOf(packets), {1, 6, 8, 250, 10});
    const Outcome o = readPage(*r.image, 1500);
    EXPECT_EQ(o.perCall, (std::vector<uint32_t>{1500, 1000}));
    EXPECT_EQ(o.bytes, page);
    EXPECT_EQ(o.status, NEMBRO_SUCCESS);
    EXPECT_EQ(o.endOfPage, 1);
    EXPECT_EQ(o.endOfJob, 0);
    EXPECT_EQ(r.point->unread(), 0u);
}

TEST(Image, APassThroughCallWithdrawsItsForecastBeforeItReturns)
{
    // The packets after one read straight into the caller's buffer are
    // forecast to follow it there; the buffer is the caller's again once the
    // call returns, end of page or not.
    const Bytes page = numberedPage(250, 40);
    Reader r(streamOf(pagePackets(page, 1000, 40)), {1, 6, 8, 250, 40});
    std::vector<uint8_t> buffer(4500);
    Bytes got;
    int32_t eop = 0, eoj = 0, cancel = 0;
    while (!eop) {
        uint32_t actual = 0;
        ASSERT_EQ(r.image->GetUncompressedBuffer(buffer.data(), 4500, &actual, &eop, &eoj, &cancel), NEMBRO_SUCCESS);
        EXPECT_FALSE(r.point->forecastOutstanding()) << "after " << got.size() << " octets";
        got.insert(got.end(), buffer.begin(), buffer.begin() + actual);
        ASSERT_LT(got.size(), 2 * page.size());
    }
    EXPECT_GT(r.point->forecasts(), 0u);
    EXPECT_EQ(got, page);
}

TEST(Image, EachOrientationComesOutUpright)
{
    struct Case {
        const char* name;
        uint32_t orientation, comps;
        bool mirror, flip;
    };
    const Case cases[] = {
        {"upright grey", 1, 1, false, false}, {"turned grey", 2, 1, true, true},
        {"flipped grey", 3, 1, false, true},  {"mirrored grey", 4, 1, true, false},
        {"turned colour", 2, 3, true, true},  {"mirrored colour", 4, 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t width = 5, height = 7;
        const Bytes sent = numberedPage(width, height, c.comps);
        Reader r(streamOf(pagePackets(sent, 11, height, c.orientation)),
                 {1, c.comps == 3 ? 1u : 6u, c.comps == 3 ? 24u : 8u, width, height});
        const Outcome o = readPage(*r.image, 13);
        EXPECT_EQ(o.status, NEMBRO_SUCCESS);
        EXPECT_EQ(o.endOfPage, 1);
        EXPECT_EQ(o.endOfJob, 1);
        EXPECT_EQ(o.bytes, upright(sent, width, height, c.comps, c.mirror, c.flip));
        EXPECT_EQ(r.point->unread(), 0u);
    }
}

// However the device ends the page, the page is its own: the rotation learns
// the row count from the packet that ends the page, which may come after
// every row and after the first rows have left it, and a cancel that follows
// the end is left for whoever reads the job on.
TEST(Image, EveryOrientationWhicheverPacketEndsThePage)
{
    enum class Ending { FlagOnLastData, EmptyEndPacket, CancelAfterFlag, CancelAfterEmptyEnd };
    struct End {
        const char* name;
        Ending ending;
    };
    const End endings[] = {
        {"end flag on the last data packet", Ending::FlagOnLastData},
        {"an empty end packet", Ending::EmptyEndPacket},
        {"a cancel after the flagged last packet", Ending::CancelAfterFlag},
        {"a cancel after an empty end packet", Ending::CancelAfterEmptyEnd},
    };
    struct Turn {
        uint32_t orientation;
        bool mirror, flip;
    };
    const Turn turns[] = {{1, false, false}, {2, true, true}, {3, false, true}, {4, true, false}};
    const uint32_t width = 5, height = 7;
    for (uint32_t comps : {1u, 3u})
        for (const Turn& t : turns)
            for (const End& e : endings)
                for (uint32_t chunk : {7u, 4096u}) {
                    SCOPED_TRACE(testing::Message() << "orientation " << t.orientation << ", " << comps
                                                    << " components, " << e.name << ", reads of " << chunk);
                    const Bytes sent = numberedPage(width, height, comps);
                    std::vector<Packet> packets = pagePackets(sent, 2 * width * comps, height, t.orientation, false);
                    if (e.ending == Ending::EmptyEndPacket || e.ending == Ending::CancelAfterEmptyEnd) {
                        Packet end;
                        end.orientation = t.orientation;
                        end.endOfPage = true;
                        end.totalLines = height;
                        packets.back().endOfPage = false;
                        packets.back().totalLines = 0;
                        packets.push_back(end);
                    }
                    Bytes wire = streamOf(packets);
                    size_t cancelOctets = 0;
                    if (e.ending == Ending::CancelAfterFlag || e.ending == Ending::CancelAfterEmptyEnd) {
                        Packet cancel;
                        cancel.orientation = t.orientation;
                        cancel.cancelled = cancel.endOfJob = true;
                        const Bytes cancelWire = streamOf({cancel});
                        cancelOctets = cancelWire.size();
                        wire.insert(wire.end(), cancelWire.begin(), cancelWire.end());
                    }
                    Reader r(wire, {1, comps == 3 ? 1u : 6u, comps == 3 ? 24u : 8u, width, height});
                    const Outcome o = readPage(*r.image, chunk);
                    EXPECT_EQ(o.status, NEMBRO_SUCCESS);
                    EXPECT_EQ(o.endOfPage, 1);
                    EXPECT_EQ(o.cancel, 0);
                    expectRows(o.bytes, upright(sent, width, height, comps, t.mirror, t.flip), width * comps);
                    EXPECT_EQ(r.point->unread(), cancelOctets);
                }
}

// A page shorter than its geometry, its count in the last data packet or in
// an empty one after it: the rotation has not given a row by then, and the
// page is the rows the device counted, turned.
TEST(Image, AShortTurnedPageIsTheRowsTheDeviceCounted)
{
    const uint32_t width = 4, height = 6, lines = 4;
    const Bytes sent = numberedPage(width, lines);
    for (uint32_t orientation : {2u, 3u})
        for (bool emptyEnd : {false, true}) {
            SCOPED_TRACE(testing::Message() << "orientation " << orientation << (emptyEnd ? ", empty end" : ""));
            std::vector<Packet> packets = pagePackets(sent, width * 3, lines, orientation, false);
            if (emptyEnd) {
                Packet end = packets.back();
                end.payload.clear();
                packets.back().endOfPage = false;
                packets.push_back(end);
            }
            Reader r(streamOf(packets), {1, 6, 8, width, height});
            const Outcome o = readPage(*r.image, 4096);
            EXPECT_EQ(o.status, NEMBRO_SUCCESS);
            EXPECT_EQ(o.endOfPage, 1);
            expectRows(o.bytes, upright(sent, width, lines, 1, orientation == 2, true), width);
        }
}

// A device that sends every row of the page and then, in a packet of its
// own, counts fewer: the rows have begun to leave the rotation by then, so
// the page is the rows it sent, whole and once each, the rows beyond its
// count reported as excess.
TEST(Image, AShorterCountAfterTheRowsLeftKeepsThePageAsSent)
{
    const uint32_t width = 4, height = 6;
    const Bytes sent = numberedPage(width, height);
    std::vector<Packet> packets = pagePackets(sent, width * 2, 0, 3, false);
    packets.back().endOfPage = false;
    Packet end;
    end.orientation = 3;
    end.endOfPage = true;
    end.totalLines = height - 2;
    packets.push_back(end);
    Reader r(streamOf(packets), {1, 6, 8, width, height});
    const Outcome o = readPage(*r.image, 4096);
    EXPECT_EQ(o.status, NEMBRO_SUCCESS);
    EXPECT_EQ(o.endOfPage, 1);
    expectRows(o.bytes, upright(sent, width, height, 1, false, true), width);
    EXPECT_EQ(r.image->GetExcessLines(), 2);
}

TEST(Image, PacketsOfEitherByteOrderDecode)
{
    const Bytes page = numberedPage(8, 6);
    std::vector<Packet> packets = pagePackets(page, 16, 6);
    packets[1].bigEndian = true;  // after a little-endian one, before more
    packets.back().bigEndian = true;
    Reader r(streamOf(packets), {1, 6, 8, 8, 6});
    const Outcome o = readPage(*r.image, 1000);
    EXPECT_EQ(o.status, NEMBRO_SUCCESS);
    EXPECT_EQ(o.bytes, page);
    EXPECT_EQ(o.endOfPage, 1);
}

// The cancel the device reports is the page's outcome, with or without a
// pipeline, however far the page had come.
TEST(Image, ADeviceCancelEndsThePageAsCancelled)
{
    for (uint32_t orientation : {1u, 3u}) {
        for (size_t before : {0u, 2u}) {
            SCOPED_TRACE(testing::Message() << "orientation " << orientation << ", packets before " << before);
            std::vector<Packet> packets = pagePackets(numberedPage(4, 3), 4, 3, orientation);
            packets.resize(before);
            Packet cancel;
            cancel.orientation = orientation;
            cancel.cancelled = cancel.endOfJob = true;
            packets.push_back(cancel);
            Reader r(streamOf(packets), {});
            const Outcome o = readPage(*r.image, 64);
            EXPECT_EQ(o.status, NEMBRO_SUCCESS);
            EXPECT_EQ(o.cancel, 1);
            EXPECT_EQ(o.endOfJob, 1);
            EXPECT_EQ(o.endOfPage, 0);
            EXPECT_EQ(r.image->IsEndOfJob(), 1);
            EXPECT_EQ(r.point->unread(), 0u);
        }
    }
}

TEST(Image, EndOfJobWithoutEndOfPageEndsThePage)
{
    for (uint32_t orientation : {1u, 3u}) {
        SCOPED_TRACE(orientation);
        const Bytes page = numberedPage(4, 3);
        std::vector<Packet> packets = pagePackets(page, 5, 3, orientation);
        packets.back().endOfPage = false;
        Reader r(streamOf(packets), {});
        const Outcome o = readPage(*r.image, 5);
        EXPECT_EQ(o.status, NEMBRO_SUCCESS);
        EXPECT_EQ(o.endOfPage, 1);
        EXPECT_EQ(o.endOfJob, 1);
        EXPECT_EQ(o.bytes, upright(page, 4, 3, 1, false, orientation == 3));
    }
}

// A broken stream ends the page with a data error and the cancel flag, and
// a later call reads nothing more from the connection.
TEST(Image, ABrokenStreamIsADataError)
{
    const Bytes whole = streamOf(pagePackets(numberedPage(16, 4), 16, 4));
    Bytes falseCount = streamOf({Packet{numberedPage(16, 1)}});
    Packet huge;
    Bytes hugeWire = streamOf({huge});
    hugeWire[8] = 0xF0, hugeWire[9] = 0xFF, hugeWire[10] = 0xFF, hugeWire[11] = 0x7F;
    hugeWire.resize(hugeWire.size() + 100, 0xAB);
    falseCount.insert(falseCount.end(), hugeWire.begin(), hugeWire.end());
    struct Case {
        const char* name;
        Bytes stream;
    };
    const Case cases[] = {
        {"nothing at all", {}},
        {"cut inside the order mark", Bytes(whole.begin(), whole.begin() + 2)},
        {"cut inside the second packet", Bytes(whole.begin(), whole.begin() + 60)},
        {"cut before the last packet's row count", Bytes(whole.begin(), whole.end() - 3)},
        {"a count far beyond what follows", falseCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(c.stream, {1, 6, 8, 16, 4});
        const Outcome o = readPage(*r.image, 1000);
        EXPECT_EQ(o.status, SCAN_STATUS_DATA_ERROR);
        EXPECT_EQ(o.cancel, 1);
        EXPECT_EQ(o.endOfPage, 0);
        const size_t taken = r.point->taken();
        const Outcome again = readPage(*r.image, 1000);
        EXPECT_EQ(again.status, SCAN_STATUS_DATA_ERROR);
        EXPECT_EQ(again.bytes.size(), 0u);
        EXPECT_EQ(r.point->taken(), taken);
    }
}

TEST(Image, WithoutAConnectionNothingIsRead)
{
    BUFFER_INFO geometry{};
    Image image(ScanSettings2{}, &geometry, RealignmentInfo{}, nullptr, nullptr, nullptr);
    uint8_t buffer[16];
    uint32_t actual = 1;
    int32_t eop = 1, eoj = 1, cancel = 1;
    EXPECT_EQ(image.GetUncompressedBuffer(buffer, sizeof buffer, &actual, &eop, &eoj, &cancel), SCAN_STATUS_DATA_ERROR);
    EXPECT_EQ(actual, 0u);
    EXPECT_EQ(cancel, 0);
}

TEST(Image, AnUnknownOrientationIsAPipelineError)
{
    Reader r(streamOf(pagePackets(numberedPage(4, 3), 12, 3, 5)), {});
    const Outcome o = readPage(*r.image, 64);
    EXPECT_EQ(o.status, SCAN_STATUS_PIPELINE_ERROR);
    EXPECT_EQ(o.cancel, 1);
}

// The device's row count sizes what the rotation stores only up to the page
// that the geometry announced.
TEST(Image, AFalseRowCountDoesNotSizeTheRotation)
{
    const Bytes page = numberedPage(4, 3);
    std::vector<Packet> packets = pagePackets(page, 12, 0x7FFFFFFF, 3);
    Reader r(streamOf(packets), {});
    const Outcome o = readPage(*r.image, 64);
    EXPECT_EQ(o.status, NEMBRO_SUCCESS);
    EXPECT_EQ(o.bytes, upright(page, 4, 3, 1, false, true));
}

Outcome readJpegPage(const Bytes& jpeg, const PageSetup& setup, uint32_t totalLines, std::vector<Packet> extra = {},
                     int32_t* excess = nullptr, size_t* unread = nullptr)
{
    std::vector<Packet> packets = pagePackets(jpeg, 777, totalLines, 1, true);
    if (!extra.empty()) {
        packets.back().endOfPage = packets.back().endOfJob = false;
        packets.insert(packets.end(), extra.begin(), extra.end());
    }
    Reader r(streamOf(packets), setup);
    Outcome o = readPage(*r.image, 1000);
    if (excess) *excess = r.image->GetExcessLines();
    if (unread) *unread = r.point->unread();
    return o;
}

TEST(Image, JpegPagesDecodeIntoRows)
{
    struct Case {
        const char* name;
        int comps;
        PageSetup setup;
    };
    const Case cases[] = {
        {"grey", 1, {2, 6, 8, 64, 48}},
        {"sYCC colour", 3, {2, 4, 24, 64, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = photoPicture(64, 48, c.comps, 5);
        const Bytes jpeg = encodeWithReference(picture, "-sample 1x1,1x1,1x1 -quality 100");
        ASSERT_FALSE(jpeg.empty());
        int32_t excess = -1;
        const Outcome o = readJpegPage(jpeg, c.setup, 46, {}, &excess);
        EXPECT_EQ(o.status, NEMBRO_SUCCESS);
        EXPECT_EQ(o.endOfPage, 1);
        expectSamplesNear(o.bytes, picture.samples, 1.0, 6);
        EXPECT_EQ(excess, 2) << "rows beyond the device's count";
    }
}

// Packets after the image's last row still belong to the page: they are read
// off the connection with it, never left for the next reader.
TEST(Image, PacketsAfterTheLastRowAreReadOff)
{
    const Picture picture = photoPicture(32, 16, 1, 9);
    const Bytes jpeg = encodeWithReference(picture, "-quality 90");
    ASSERT_FALSE(jpeg.empty());
    Packet trailing{Bytes(40, 0)};
    Packet last;
    last.endOfPage = true;
    last.totalLines = 16;
    size_t unread = 1;
    const Outcome o = readJpegPage(jpeg, {2, 6, 8, 32, 16}, 16, {trailing, trailing, last}, nullptr, &unread);
    EXPECT_EQ(o.status, NEMBRO_SUCCESS);
    EXPECT_EQ(o.endOfPage, 1);
    EXPECT_EQ(o.bytes.size(), picture.samples.size());
    EXPECT_EQ(unread, 0u);
}

// The raw image log: one owner-only file per page holding every payload
// byte, made only in a real folder that already exists.
TEST(Image, TheImageLogKeepsThePayloadsOnlyInAnExistingFolder)
{
    enum Folder { Present, Missing, Link };
    for (Folder folder : {Present, Missing, Link}) {
        SCOPED_TRACE(folder);
        ScopedStateFolder state;
        const std::filesystem::path base = CommonAppDataFolder();
        const std::filesystem::path logs = base / kImageLogFolder;
        const std::filesystem::path elsewhere = state.path() / "elsewhere";
        std::filesystem::create_directories(elsewhere);
        if (folder == Present) std::filesystem::create_directory(logs);
        if (folder == Link) std::filesystem::create_directory_symlink(elsewhere, logs);

        const Bytes page = numberedPage(10, 10);
        Reader r(streamOf(pagePackets(page, 33, 10, 3)), {1, 6, 8, 10, 10});
        r.image->SetSwitchValues(1);
        const Outcome o = readPage(*r.image, 17);
        EXPECT_EQ(o.status, NEMBRO_SUCCESS);

        std::vector<std::filesystem::path> made;
        for (const auto& dir : {logs, elsewhere}) {
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(dir, ec)) made.push_back(e.path());
        }
        if (folder != Present) {
            EXPECT_TRUE(made.empty());
            continue;
        }
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].filename().string().rfind(kImageLogPrefix, 0), 0u);
        struct stat st {};
        ASSERT_EQ(::stat(made[0].c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        std::ifstream f(made[0], std::ios::binary);
        const Bytes logged{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        EXPECT_EQ(logged, page) << "the raw payloads, before the rotation";
    }
}

}  // namespace
