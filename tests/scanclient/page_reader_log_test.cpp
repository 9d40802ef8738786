// The lines a page reader writes while it builds, reads and converts a page,
// at their levels: the realignment it was given, each packet as it arrives,
// the pipeline it opens (or the pass-through it chooses instead), each
// conversion, the page's end and the ways a read is cut short.
#include <gtest/gtest.h>

#include "scanclient/image.h"
#include "tests/scanclient/levelled_client_log.h"
#include "tests/scanclient/packet_stream.h"
#include "tests/support/memory_listening_point.h"

namespace {

using namespace scanclient_test;
using qv::test::HeldPoint;
using qv::test::MemoryListeningPoint;

// Single-bit levels, paired with the text of each expected line. The drain test also picks out
// error lines by comparing a line's level with kError for equality.
constexpr DWORD kEntry = 0x2, kDetail = 0x8, kRecords = 0x10, kFlow = 0x20, kProgress = 0x40, kError = 0x80000000;

// One page and the lines it should produce. The cases use designated initializers, which must
// follow the order of declaration, so a new member has to be placed with the existing cases in
// mind. A case that names no size gets 100 by 15 pixels at 8 bits.
struct PageCase {
    const char* name;
    std::vector<Packet> packets;
    uint32_t colorMode = 6;
    uint32_t bitDepth = 8;
    uint32_t width = 100, height = 15;
    bool realigned = false;
    uint32_t imageLog = 0;
    size_t cutAt = 0;  // the stream ends after this many octets
    std::vector<LoggedLine> want;
    std::vector<std::pair<DWORD, const char*>> patterns{};  // lines whose numbers are the clock's or an address
};

// The tables are handed to the reader for unrealigned pages too, where the counts in
// RealignmentInfo are 0. The values show up in the log as index and value: channel entry 1 gives
// "[1][2]", column entry 3 gives "[3][3]".
const uint16_t kColumnOffsets[] = {0, 1, 2, 3};
const uint16_t kChannelOffsets[] = {0, 2, 4};

// Runs `step` on a reader of the page of `c`.
template <class Step>
void withReader(const PageCase& c, Step step)
{
    ScanSettings2 ticket;
    ticket.compression(1);
    ticket.colorMode(c.colorMode);
    ticket.bitDepth(c.bitDepth);
    ticket.xResolution(300);
    ticket.yResolution(300);
    ticket.transportType(2);
    BUFFER_INFO geometry{};
    geometry.dwPixelWidth = c.width;
    geometry.dwPixelHeight = c.height;
    // Octets per row, from which the payload sizes in the cases follow. At 8 bits, 100 pixels take
    // 100 octets and 15 rows 1500, sent whole or as 1000 + 500. At 24 bits, 100 pixels take 300
    // octets and 15 rows 4500. The realigned page has 20 pixels, 60 octets, and 25 rows, again
    // 1500.
    geometry.dwBytesPerLine = c.width * c.bitDepth / 8;
    RealignmentInfo realignment;
    realignment.needsRealignment(c.realigned ? 1 : 0);
    realignment.cancel(0);
    // The counts match the two offset tables, 4 columns and 3 channels, and the maximum of 4 is
    // the last channel offset. Changing a table means changing these as well.
    realignment.lColumns(c.realigned ? 4 : 0);
    realignment.lMaxOffset(c.realigned ? 4 : 0);
    realignment.lChannels(c.realigned ? 3 : 0);
    scanclient_test::Bytes stream = streamOf(c.packets);
    // Zero leaves the stream whole. A cut at 40 keeps the mark, flag, alignment and length, 12
    // octets together, and 28 of the 1000 payload octets, so the byte order can still be read but
    // the packet cannot.
    if (c.cutAt) stream.resize(c.cutAt);
    // Declared before the image, which gets the bare pointer, so that the point is destroyed after
    // it.
    HeldPoint<MemoryListeningPoint> point(new MemoryListeningPoint(stream));
    Image image(ticket, &geometry, realignment, kColumnOffsets, kChannelOffsets, point.get());
    // Runs after the constructor, so the constructor's own lines are written before the switch is
    // set.
    if (c.imageLog) image.SetSwitchValues(c.imageLog);
    step(image);
}

// Reads the page of `c` in one call of 4096 bytes.
void readPage(const PageCase& c)
{
    withReader(c, [](Image& image) {
        // A 1500-octet page fits in this one call, while the 4500 octets of the turned page do
        // not, which is why that case expects outAvail [4096].
        std::vector<uint8_t> buffer(4096);
        uint32_t actual = 0;
        int32_t endOfPage = 0, endOfJob = 0, cancel = 0;
        // The outputs are not checked here, since the line written on leaving the call repeats
        // them, and the cut and cancelled cases are meant to end early.
        image.GetUncompressedBuffer(buffer.data(), 4096, &actual, &endOfPage, &endOfJob, &cancel);
    });
}

// A packet of equal octets. The last one ends the page with 15 rows, the default height, but
// leaves endOfJob false; the expected lines therefore read EOP [1] with EOJ [0], and a drain still
// has to look for the job's end after it.
Packet packet(size_t bytes, bool last = false, uint32_t orientation = 1)
{
    Packet p;
    p.payload.assign(bytes, 0x80);
    p.orientation = orientation;
    p.endOfPage = last;
    p.totalLines = last ? 15 : 0;
    return p;
}

using PageReaderLog = LevelledClientLog;

TEST_F(PageReaderLog, EachStepWritesItsLines)
{
    // Ten octets arrive together with the cancel flag, so the reader gets a well-formed packet and
    // still has to abort the job.
    Packet cancelled = packet(10);
    cancelled.cancelled = true;
    const PageCase cases[] = {
        {.name = "a page passed through, logged to the image log",
         .packets = {packet(1000), packet(500, true)},
         .imageLog = 1,
         .want = {{kEntry, "Image::Image Constructor entry"},
                  {kRecords, "Image::RealignmentInfo"},
                  {kRecords, "lChannels       : 0"},
                  {kRecords, "Realignment: no channel_offset or offset info needed"},
                  {kProgress, "Image::Image: 1st 20 offsets"},
                  {kProgress, "Image::Image: No realignment needed"},
                  {kProgress, "Image:SetSwitchValues:  dwValue1 1 "},
                  {kEntry, "Entering Image::GetUncompressedBuffer [4096] bytes"},
                  {kProgress, "Image:GetUncompBuff: asking the device for data to demarshal. "},
                  {kProgress, "Image:GetUncompBuff: demarshalled order, now demarshall the packet"},
                  {kDetail, "Image:GetUncompBuff: demarshalled transferPacket result 1"},
                  {kProgress, "Image:GetUncompBuff: Read [1000] bytes from the device; EOJ [0] EOP [0] Cancelled [0]"},
                  {kProgress, "Image:GetUncompBuff: Creating image pipeline"},
                  {kEntry, "Image::open_pipeline() entry"},
                  {kDetail, "No transforms!  By passing pass through xfrom since its slow as dirt!"},
                  {kProgress, "Image::Open passthru - don't use the pipe: orientation 1"},
                  {kFlow, " LogImage:LogImgBuffer: 1000 saved, No using Pipe"},
                  {kFlow, "Image:GetUncompBuff: ipConvert OUT consumed [1000] produced [1000] wResult [65437]"},
                  {kDetail, "Image:GetUncompBuff: Finished with device input buffer"},
                  {kDetail, "Image:GetUncompBuff: demarshalled transferPacket result 1"},
                  {kProgress, "Image:GetUncompBuff: Read [500] bytes from the device; EOJ [0] EOP [1] Cancelled [0]"},
                  {kProgress, "Image:GetUncompBuff: Creating image pipeline"},
                  {kProgress, "Image:GetUncompBuff: End of page: totalLines [15] orientation [1]"},
                  {kProgress, "Image:GetUncompBuff: Read [15] lines, pd_lActualLines [15]"},
                  {kFlow, " LogImage:LogImgBuffer: 500 saved, No using Pipe"},
                  {kFlow, "Image:GetUncompBuff: ipConvert OUT consumed [500] produced [500] wResult [65437]"},
                  {kEntry, "Leaving Image::GetUncompressedBuffer actual [1500] EOP [1] EOJ [0] Cancel [0]"}},
         .patterns = {{kDetail, R"(Image::GetUncompressedBuffer:demarshalled Packet Start time \d+, Stop Time \d+, )"
                                R"(Scan Elapsed time \(seconds\): \d+ )"},
                      {kProgress, R"(Image::GetUncompressedBuffer: Elapsed time \(seconds\): \d+ read \[1500\])"}}},
        {.name = "a turned sYCC page through the pipeline",
         .packets = {packet(4500, true, 2)},
         .colorMode = 4,
         .bitDepth = 24,
         .width = 100,
         .want = {{kProgress, "Image:GetUncompBuff: Creating image pipeline"},
                  {kProgress, "Adding sYCC transform; count [1]"},
                  {kProgress, "Adding rotation transform; count [2]"},
                  {kDetail, "Opening image pipeline with [2] xforms"},
                  {kDetail, "ipOpen return [512]"},
                  {kDetail, "Setting pipeline input traits"},
                  {kProgress, "Image:GetUncompBuff: End of page: totalLines [15] orientation [2]"},
                  {kFlow, "Image:GetUncompBuff: ipConvert IN inAvail [4500] outAvail [4096]"}},
         .patterns = {{kEntry, R"(Image::open_pipeline\(\) entry; hPipe \[-?\d+\])"},
                      {kFlow, R"( Image:GetUncompBuff: ipConvert produced \d+ actual 0)"},
                      {kFlow, R"(Image:GetUncompBuff: ipConvert OUT consumed \[\d+\] produced \[\d+\] wResult \[\d+\])"}}},
        {.name = "a realigned page",
         .packets = {packet(1500, true)},
         .colorMode = 1,
         .bitDepth = 24,
         .width = 20,
         .height = 25,  // the packet's 1500 octets, no more than the page takes
         .realigned = true,
         .want = {{kRecords, "lChannels       : 3"},
                  {kRecords, "channel_offsets: [0][0]"},
                  {kRecords, "channel_offsets: [1][2]"},
                  {kRecords, "channel_offsets: [2][4]"},
                  {kProgress, "Image::Image: 1st 20 offsets"},
                  {kProgress, "Image::Image: [3][3]"},
                  {kProgress, "Adding realign transform; count [1]"},
                  {kDetail, "Configuring for row realignment."},
                  {kDetail, "Opening image pipeline with [1] xforms"}}},
        {.name = "a packet cut short",
         .packets = {packet(1000)},
         .cutAt = 40,
         .want = {{kProgress, "Image:GetUncompBuff: demarshalled order, now demarshall the packet"},
                  {kDetail, "Image:GetUncompBuff: demarshalled transferPacket result 0"},
                  {kError, "Image:GetUncompBuff: failed to demarshalled Packet"},
                  {kError, "Image:GetUncompBuff: Demarshall error reading from the device"},
                  {kProgress, "Image:GetUncompBuff: job aborted EOJ [0] EOP [0] Cancelled [1]"},
                  {kEntry, "Leaving Image::GetUncompressedBuffer actual [0] EOP [0] EOJ [0] Cancel [1]"}}},
        {.name = "a page the device cancelled",
         .packets = {cancelled},
         .want = {{kProgress, "Image:GetUncompBuff: Creating image pipeline"},
                  {kProgress, "Image:GetUncompBuff: Job was already canceled from device  EOJ [0] EOP [0] Cancelled [1]"},
                  {kProgress, "Image:GetUncompBuff: job aborted EOJ [0] EOP [0] Cancelled [1]"}}},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader is built and destroyed inside the captured call, so the constructor's lines
        // are part of what is compared.
        const std::vector<LoggedLine> got = linesOf([&] { readPage(c); });
        ExpectLines(got, c.want);
        // Elapsed times, the pipe handle and some converted amounts differ between runs or are
        // left open, so these lines are matched by regular expression.
        for (const auto& [level, pattern] : c.patterns) ExpectLineMatching(got, level, pattern);
    }
}

// A cancelled job's drain that cannot reach the device's cancel says which
// drain failed: the one of the page being read, or the one across the end of
// a page the device finished first. A drain that reaches it says nothing.
TEST_F(PageReaderLog, EachDrainWritesItsOwnFailure)
{
    // A cancel with no image data, sent after a page that is already complete.
    Packet cancel = packet(0);
    cancel.cancelled = true;
    // The first stream stops after 1000 of the page's 1500 octets, so the drain fails within the
    // page. The other two deliver the full page without an end of job, so the drain asks for one
    // more packet: in the second case the stream is exhausted, in the third the cancel arrives and
    // the drain succeeds.
    const PageCase cases[] = {
        {.name = "the page's stream ends before its end",
         .packets = {packet(1000)},
         .want = {{kError, "NembroScan:StopScan:Cancel Scan Job:  GetUncompressedBuffer Problem(13)"}}},
        {.name = "the stream ends after the page's end",
         .packets = {packet(1500, true)},
         .want = {{kProgress, "NembroScan:StopScan:Didn't receive a cancel/eoj.  Pull cancel packet"},
                  {kError, "NembroScan:StopScan:Cancel btw Scan Job:  GetUncompressedBuffer Problem(13)"}}},
        {.name = "the cancel follows the page's end",
         .packets = {packet(1500, true), cancel},
         .want = {{kProgress, "NembroScan:StopScan:Didn't receive a cancel/eoj.  Pull cancel packet"}}},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        nembro_status drained = NEMBRO_SUCCESS;
        const std::vector<LoggedLine> got = linesOf([&] {
            withReader(c, [&](Image& image) {
                int32_t cancelled = 0, endOfJob = 0;
                // The two flags are required outputs that the test leaves unread; it judges the
                // drain by its status and its log lines.
                drained = image.DrainJob(&cancelled, &endOfJob);
            });
        });
        ExpectLines(got, c.want);
        // The error lines are compared as complete lists, so an additional error, a missing one or
        // a different order fails. For the third case both lists must be empty.
        std::vector<std::string> errors, wanted;
        for (const LoggedLine& l : got)
            if (l.level == kError) errors.push_back(l.text);
        for (const LoggedLine& l : c.want)
            if (l.level == kError) wanted.push_back(l.text);
        EXPECT_EQ(errors, wanted) << "no other error line";
        // The expected status follows from the same list: a case that wants an error line also
        // wants SCAN_STATUS_DATA_ERROR, and one without wants success. A new failing case with
        // another status would need its own field.
        EXPECT_EQ(drained, wanted.empty() ? NEMBRO_SUCCESS : SCAN_STATUS_DATA_ERROR);
    }
}

}  // namespace
