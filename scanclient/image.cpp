/*
 * Turns one scanned page into bytes in the caller's buffer, as a loop that the caller drives by
 * asking for data. Each pass of GetUncompressedBuffer reads a packet if none is pending, then
 * moves bytes on through the pipeline or by plain copy, until the buffer is full or the page ends.
 * The first packet settles which of the two ways the whole page takes. The steps share the pending
 * packet with the offset consumed in it, the flags of the last packet read, and a Call record of
 * what this call has produced. Every ending goes through finish, whose stored result answers all
 * later calls. DrainJob stands apart from that loop: it reads packets only to reach the device's
 * cancel or end of job.
 */
#include "scanclient/image.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

#include "imaging/xform_table.h"
#include "scanclient/image_limits.h"
#include "scanclient/image_packet.h"
#include "scanclient/nembro_scan_log.h"

namespace {

// Passes in a row in which the pipeline took no input and gave no output
// while it had input or was flushing: a pipeline moves on every call, so
// this many means it never will, and the read must not spin.
constexpr uint32_t kStalledPassLimit = 16;

// Components per pixel: colour from 24 bits per pixel.
constexpr uint32_t kColourBitDepth = 24;
constexpr LONG kColourComponents = 3;
constexpr LONG kGreyComponents = 1;
// Resolutions go to the pipeline as 16.16 fixed point: 300 becomes 300 << 16 = 19660800.
constexpr int kFixedPointShift = 16;

// In these two orientations readStep hands the rotation the device's own row count at the end of
// the page.
bool needsRowCount(uint32_t orientation)
{
    return orientation == kOrientationTurned || orientation == kOrientationFlipped;
}

// The result word a pass-through pass reports in its conversion line.
constexpr int kPassThroughResult = 65437;

// Whether `spec` is the transform of template `which`.
bool isTransform(const XformSpec& spec, XformTemplate which)
{
    // Only the index is compared, so a spec matches its template whatever its other fields hold.
    return spec.xformIndex == XformSpecTemplates[which].xformIndex;
}

// Seconds of the clock that the timing lines show.
long nowSeconds() { return static_cast<long>(std::time(nullptr)); }

}  // namespace

// What one call has produced and how it ends.
struct Image::Call {
    // These two have no default and come first, so that Call{buffer, bytes} sets them and leaves
    // the rest at their initial values.
    uint8_t* buffer;
    uint32_t bytes;
    long started = nowSeconds();
    uint32_t actual = 0;
    nembro_status status = NEMBRO_SUCCESS;
    int32_t endOfPage = 0, endOfJob = 0, cancel = 0;
    bool stopped = false;
    // Unsigned, so it holds only while actual stays within bytes; each step caps what it adds by
    // this value.
    uint32_t room() const { return bytes - actual; }
};

// Both public constructors end up here. A null geometry leaves geometry_ all zero, and a log that
// could not be allocated leaves pd_log null, which is why its direct users test it first.
Image::Image(const PageTicket& ticket, const BUFFER_INFO* geometry,
             const PageRealignment& realignment, _Nembro_Transport_ListeningPoint* connection)
    : ticket_(ticket), realignment_(realignment),
      pd_log(new (std::nothrow) CLog), connection_(connection), stream_(nullptr, StreamRelease{connection})
{
    NEMBRO_LOG(kNembroLogEntry, "Image::Image Constructor entry");
    if (geometry) geometry_ = *geometry;
    // Must follow the copy of the geometry, since pageRoom multiplies its line size by its rows.
    pageRoomLeft_ = pageRoom();
    if (connection_) {
        // The reference is taken before the stream, because releasing the stream later goes
        // through this same connection.
        connection_->_add_ref();
        stream_.reset(connection_->get_instream());
    }
}

Image::Image(const ScanSettings& ticket, const BUFFER_INFO* geometry, const RealignmentInfo& realignment,
             const uint16_t*, const uint16_t*, _Nembro_Transport_ListeningPoint* connection)
    : Image(PageTicket::of(ticket), geometry, PageRealignment{realignment, nullptr, nullptr}, connection)
{
    // The caller's record may still ask for realignment, but this constructor passes null tables,
    // so the request is cleared before the first packet leads to the choice of chain.
    realignment_.info.needsRealignment(0);
}

Image::Image(const ScanSettings2& ticket, const BUFFER_INFO* geometry, const RealignmentInfo& realignment,
             const uint16_t* columnOffsets, const uint16_t* channelOffsets,
             _Nembro_Transport_ListeningPoint* connection)
    : Image(PageTicket::of(ticket), geometry, PageRealignment{realignment, columnOffsets, channelOffsets},
            connection)
{
    logRealignment();
}

Image::~Image()
{
    // The stream's deleter calls the connection, so the stream has to go before the reference is
    // dropped. Left to member destruction, it would be released after this body, when the
    // connection may be gone.
    stream_.reset();
    hPipe.reset();
    if (connection_) connection_->_release();
}

void Image::logRealignment() const
{
    if (!pd_log) return;
    const RealignmentInfo& info = realignment_.info;
    pd_log->Print(kNembroLogRecords, "Image::RealignmentInfo");
    pd_log->Print(kNembroLogRecords, "needsRealignment: %ld", static_cast<long>(info.needsRealignment()));
    pd_log->Print(kNembroLogRecords, "cancel          : %ld", static_cast<long>(info.cancel()));
    pd_log->Print(kNembroLogRecords, "lColumns        : %ld", static_cast<long>(info.lColumns()));
    pd_log->Print(kNembroLogRecords, "lMaxOffset      : %ld", static_cast<long>(info.lMaxOffset()));
    pd_log->Print(kNembroLogRecords, "lChannels       : %ld", static_cast<long>(info.lChannels()));
    // The client's channel table holds lChannels entries whenever the page
    // is to be realigned.
    const bool realigned = RealignmentUsable(realignment_);
    // The two tables are read below only when this holds; otherwise their pointers may be null.
    if (realigned) {
        for (uint32_t k = 0; k < info.lChannels(); ++k)
            pd_log->Print(kNembroLogRecords, "channel_offsets: [%d][%d]", static_cast<int>(k),
                          static_cast<int>(realignment_.channelOffsets[k]));
    } else {
        pd_log->Print(kNembroLogRecords, "Realignment: no channel_offset or offset info needed");
    }
    pd_log->Print(kNembroLogProgress, "Image::Image: 1st 20 offsets");
    if (!realigned) {
        pd_log->Print(kNembroLogProgress, "Image::Image: No realignment needed");
        return;
    }
    // A page with fewer columns than kLoggedOffsets shows only those it has, so the loop stays
    // inside the column table.
    const uint32_t shown = std::min(info.lColumns(), kLoggedOffsets);
    for (uint32_t i = 0; i < shown; ++i)
        pd_log->Print(kNembroLogProgress, "Image::Image: [%d][%d]", static_cast<int>(i),
                      static_cast<int>(realignment_.columnOffsets[i]));
}

void Image::SetSwitchValues(uint32_t dwValue1)
{
    // The value 1 saves the image bytes and changes the status of some failures; any other value
    // but 0 only has the log's file name made in readStep.
    imageLogSwitch_ = dwValue1;
    NEMBRO_LOG(kNembroLogProgress, "Image:SetSwitchValues:  dwValue1 %d ", static_cast<int>(dwValue1));
}

nembro_status Image::GetUncompressedBuffer(uint8_t* buffer, uint32_t bytes, uint32_t* actual, int32_t* endOfPage,
                                           int32_t* endOfJob, int32_t* cancel)
{
    *actual = 0;
    *endOfPage = *endOfJob = *cancel = 0;
    NEMBRO_LOG(kNembroLogEntry, "Entering Image::GetUncompressedBuffer [%d] bytes", static_cast<int>(bytes));
    if (!stream_) return SCAN_STATUS_DATA_ERROR;
    NEMBRO_LOG(kNembroLogProgress, "Image:GetUncompBuff: asking the device for data to demarshal. ");

    Call call{buffer, bytes};
    // The page ended in an earlier call: its status and flags are given again, and actual stays 0.
    if (finished_) {
        call.status = finalStatus_;
        call.endOfPage = finalEndOfPage_;
        call.endOfJob = finalEndOfJob_;
        call.cancel = finalCancel_;
    } else {
        // A call for 0 bytes never enters the loop, so it reads nothing and, unless the page has
        // already ended, reports no flags.
        while (call.actual < call.bytes && !call.stopped) {
            // Once the input has ended no packet is read, but the passes go on with nothing
            // pending: that is how the pipeline gets to flush its last rows.
            if (!pending_ && !inputEnded_) {
                readStep(call);
                if (call.stopped) {
                    NEMBRO_LOG(kNembroLogProgress, "Image:GetUncompBuff: job aborted EOJ [%d] EOP [%d] Cancelled [%d]",
                               call.endOfJob, call.endOfPage, call.cancel);
                    break;
                }
            }
            // readStep opens the pipeline on the first packet, so this test has to come after it;
            // with no pipeline the bytes are copied as they are.
            if (hPipe) convertStep(call);
            else passThroughStep(call);
        }
        // The caller's buffer is its own again once the call returns.
        stream_->withdraw_forecast();
    }
    *actual = call.actual;
    *endOfPage = call.endOfPage;
    *endOfJob = call.endOfJob;
    *cancel = call.cancel;
    NEMBRO_LOG(kNembroLogProgress, "Image::GetUncompressedBuffer: Elapsed time (seconds): %ld read [%d]",
               nowSeconds() - call.started, static_cast<int>(call.actual));
    NEMBRO_LOG(kNembroLogEntry, "Leaving Image::GetUncompressedBuffer actual [%d] EOP [%d] EOJ [%d] Cancel [%d]",
               static_cast<int>(call.actual), call.endOfPage, call.endOfJob, call.cancel);
    return call.status;
}

void Image::readStep(Call& call)
{
    // Taking the spare leaves spare_ null, so a packet is allocated only when none has been
    // retired since the last read.
    std::unique_ptr<ScanPacket> packet = std::move(spare_);
    if (!packet) packet.reset(new (std::nothrow) ScanPacket);
    if (!packet) {
        call.status = SCAN_STATUS_NO_MEMORY;
        call.cancel = 1;
        finish(call);
        return;
    }
    // A page that passes through takes a packet's octets straight into the
    // caller's buffer as far as it has room, rather than through the packet.
    PacketPayloadRoom payload{.at = call.buffer + call.actual, .room = call.room()};
    // The first packet never takes this path: the chain depends on the orientation it carries, so
    // its octets must stay in the packet until the chain is known.
    PacketPayloadRoom* const direct = chainChosen_ && !hPipe ? &payload : nullptr;
    const long packetStart = nowSeconds();
    const PacketRead read = readPacket(*packet, direct);
    const long packetStop = nowSeconds();
    if (read != PacketRead::FrameFailed) {
        NEMBRO_LOG(kNembroLogProgress, "Image:GetUncompBuff: demarshalled order, now demarshall the packet");
        NEMBRO_LOG(kNembroLogDetail, "Image:GetUncompBuff: demarshalled transferPacket result %d",
                   read == PacketRead::Ok ? 1 : 0);
        if (read == PacketRead::Ok)
            NEMBRO_LOG(kNembroLogDetail,
                       "Image::GetUncompressedBuffer:demarshalled Packet Start time %ld, Stop Time %ld, Scan Elapsed time (seconds): %ld ",
                       packetStart, packetStop, packetStop - packetStart);
    }
    if (read != PacketRead::Ok) {
        failRead(call, read);
        return;
    }
    // Comes before the tests below, which rely on the flags and on inputEnded_ as this packet sets
    // them.
    takeFlags(*packet);
    // Stored before open_pipeline, which chooses the chain by it. Later packets overwrite it, and
    // the row count test at the page's end uses the last one.
    orientation_ = packet->imageOrientation();
    NEMBRO_LOG(kNembroLogProgress, "Image:GetUncompBuff: Read [%d] bytes from the device; EOJ [%d] EOP [%d] Cancelled [%d]",
               static_cast<int>(packet->buffer().length() + payload.taken), lastEndOfJob_, lastEndOfPage_,
               lastCancelled_);

    if (!hPipe) NEMBRO_LOG(kNembroLogProgress, "Image:GetUncompBuff: Creating image pipeline");
    // Octets that went straight into the caller's buffer are dropped as well: call.actual has not
    // been moved past them yet, so they are not reported.
    if (lastCancelled_) {
        // What came of a cancelled page is no page: its bytes are dropped,
        // and the cancel is reported rather than a failure to finish it.
        NEMBRO_LOG(kNembroLogProgress, "Image:GetUncompBuff: Job was already canceled from device  EOJ [%d] EOP [%d] Cancelled [%d]",
                          lastEndOfJob_, lastEndOfPage_, lastCancelled_);
        call.endOfPage = lastEndOfPage_;
        call.endOfJob = lastEndOfJob_;
        call.cancel = 1;
        finish(call);
        return;
    }
    // The name is made once per reader, before any byte of this packet is logged, and only if the
    // switch was set by then.
    if (imageLogSwitch_ != 0 && logNamePending_) {
        imageLog_.MakeLogFileName();
        logNamePending_ = false;
    }
    // The chain is chosen once, on the page's first packet: a page is never
    // half passed through and half converted.
    if (!chainChosen_) {
        chainChosen_ = true;
        if (!open_pipeline()) {
            // With the switch at 1, a pipeline that does not open is reported as success, and only
            // the cancel flag tells the caller that the page failed.
            call.status = imageLogSwitch_ == 1 ? NEMBRO_SUCCESS : SCAN_STATUS_PIPELINE_ERROR;
            call.cancel = 1;
            finish(call);
            return;
        }
    }
    if (payload.taken > 0) {
        // Counting these octets moves call.actual on, so the rest of the packet lands behind them.
        // With room for 100 and a packet of 250, 100 are counted here and 150 stay in the packet
        // as pending.
        passedThrough(call, payload.at, payload.taken);
        // Wholly taken in mid-page, the packet leaves nothing to pend.
        if (packet->buffer().length() == 0 && !inputEnded_) {
            spare_ = std::move(packet);
            return;
        }
    }
    pending_ = std::move(packet);
    // Counts within the packet's own buffer; octets taken directly are not part of it.
    consumed_ = 0;

    if (inputEnded_) {
        const uint32_t totalLines = pending_->totalLines();
        NEMBRO_LOG(kNembroLogProgress, "Image:GetUncompBuff: End of page: totalLines [%d] orientation [%d]",
                   static_cast<int>(totalLines), static_cast<int>(orientation_));
        // A count above 2147483647 turns negative here; convertStep tests for that before it works
        // out the excess rows.
        pd_lActualLines = static_cast<int32_t>(totalLines);
        NEMBRO_LOG(kNembroLogProgress, "Image:GetUncompBuff: Read [%d] lines, pd_lActualLines [%d]",
                   static_cast<int>(totalLines), pd_lActualLines);
        // The device's count replaces the geometry's for the rows the
        // rotation stores, but never beyond the page the geometry announced.
        // A packet of no octets may bring it after every row, when the
        // first rows have left the rotation: a count they contradict is
        // refused there, and the page goes on as it began.
        if (hPipe && chain_.rotationIndex >= 0 && needsRowCount(orientation_)) {
            // With 3300 rows announced, a count of 3200 is used as it is, while 3500 is cut to
            // 3300. This happens before convertStep gives the pipeline the bytes of this last
            // packet.
            const DWORD rows = std::min<DWORD>(totalLines, geometry_.dwPixelHeight);
            ipSetXformInfo(chain_.rotationIndex, kRotateRowsInfo, rows, hPipe.get());
            if (ipApplyXformInfo(chain_.rotationIndex, hPipe.get()) != IP_DONE)
                NEMBRO_LOG(kNembroLogError,
                           "Image:GetUncompBuff: the device's %d lines came after the rotation began its rows of %d",
                           static_cast<int>(rows), static_cast<int>(geometry_.dwPixelHeight));
        }
    }
}

// Makes one ipConvert call on what is left of the pending packet, then acts on the result. The
// loop calls it only while the buffer has room, so a full buffer is never taken for a stalled
// pipeline.
void Image::convertStep(Call& call)
{
    uint8_t* data = pending_ ? pending_->buffer().data() : nullptr;
    const uint32_t length = pending_ ? pending_->buffer().length() : 0;
    // An empty packet that ends the page is retired and falls through, so that this same pass
    // already flushes.
    if (pending_ && consumed_ >= length) {
        // An empty packet in mid-page gives nothing to convert.
        retirePending();
        if (!inputEnded_) return;
        data = nullptr;
    }
    // No input left after the page's last packet: the pipeline flushes.
    const BYTE* input = pending_ ? data + consumed_ : nullptr;
    // Null input with a length of 0 is what asks the pipeline to flush.
    const DWORD inAvail = pending_ ? length - consumed_ : 0;
    DWORD used = 0, nextPos = 0, produced = 0, outPos = 0;
    NEMBRO_LOG(kNembroLogFlow, "Image:GetUncompBuff: ipConvert IN inAvail [%d] outAvail [%d]", static_cast<int>(inAvail),
               static_cast<int>(call.room()));
    const WORD result = ipConvert(hPipe.get(), inAvail, input, &used, &nextPos, call.room(), call.buffer + call.actual,
                                  &produced, &outPos);
    // Both counts are held to what was offered. A larger one would carry consumed_ past the packet
    // or call.actual past the buffer, and the unsigned differences taken from them would wrap.
    used = std::min(used, inAvail);
    produced = std::min<DWORD>(produced, call.room());
    // Only the input taken in this pass is logged, so no byte is saved twice: if 600 of 1000 bytes
    // are used, 600 are logged now and the other 400 as later passes take them.
    if (imageLogSwitch_ == 1 && used > 0) {
        imageLog_.LogImgBuffer(input, used);
        NEMBRO_LOG(kNembroLogFlow, " LogImage:LogImgBuffer: %ld saved, Using Pipe", static_cast<long>(used));
    }
    consumed_ += used;
    NEMBRO_LOG(kNembroLogFlow, " Image:GetUncompBuff: ipConvert produced %ld actual %ld", static_cast<long>(produced),
               static_cast<long>(call.actual));
    // Counted before the result is examined, so a pass that fails or finishes still reports the
    // bytes it put out.
    call.actual += produced;
    NEMBRO_LOG(kNembroLogFlow, "Image:GetUncompBuff: ipConvert OUT consumed [%d] produced [%d] wResult [%d]",
               static_cast<int>(used), static_cast<int>(produced), static_cast<int>(result));

    // The result is a set of bits, tested from worst to best: a fatal error wins over an input
    // error, and either wins over IP_DONE.
    if (result & IP_FATAL_ERROR) {
        NEMBRO_LOG(kNembroLogError, " Image:GetUncompBuff:IP_FATAL_ERROR");
        call.status = imageLogSwitch_ == 1 ? NEMBRO_SUCCESS : SCAN_STATUS_PIPELINE_ERROR;
        call.cancel = 1;
        finish(call);
        return;
    }
    // Unlike a fatal error, this one is reported as a pipeline error whatever the image-log switch
    // says.
    if (result & IP_INPUT_ERROR) {
        NEMBRO_LOG(kNembroLogError, " Image:GetUncompBuff:IP_INPUT_ERROR");
        call.status = SCAN_STATUS_PIPELINE_ERROR;
        call.cancel = 1;
        finish(call);
        return;
    }
    // The pipeline has given its last row. If it put out 3312 rows and the ending packet counted
    // 3300 lines, the excess is 12.
    if (result & IP_DONE) {
        ImageTraits out{};
        // A device's row count past what a signed count holds is no page's,
        // and leaves no excess to take off.
        if (ipGetTraits(hPipe.get(), nullptr, &out) == IP_DONE && pd_lActualLines >= 0 &&
            out.lNumRows >= pd_lActualLines)
            pd_lExcessLines = out.lNumRows - pd_lActualLines;
        NEMBRO_LOG(kNembroLogProgress, " Image:GetUncompBuff: IP_DONE: wResult %x outTraits.lNumRows %ld   pd_lActualLines %ld *actual %ld pd_lExcessLines %ld",
                          result, static_cast<long>(out.lNumRows), static_cast<long>(pd_lActualLines),
                          static_cast<long>(call.actual), static_cast<long>(pd_lExcessLines));
        // Input the pipeline left unused in this packet is dropped with it.
        retirePending();
        // The flags to report are those of the page's last packet, so the rest is read first. A
        // failure in that read has already ended the call, and its status must not be overwritten.
        if (!inputEnded_) drainToPageEnd(call);
        if (!call.stopped) endWithPacketFlags(call);
        return;
    }
    if (used == 0 && produced == 0) {
        // Fifteen idle passes in a row are let through and the sixteenth fails the page. The count
        // carries over from one call to the next and returns to 0 as soon as a pass takes or gives
        // a byte.
        if (++stalledPasses_ >= kStalledPassLimit) {
            NEMBRO_LOG(kNembroLogError, " Image:GetUncompBuff: the pipeline makes no progress");
            call.status = SCAN_STATUS_PIPELINE_ERROR;
            call.cancel = 1;
            finish(call);
            return;
        }
    } else {
        stalledPasses_ = 0;
    }
    // With the packet retired, the next pass reads another one or, after the page's last, flushes.
    if (pending_ && consumed_ >= length) {
        NEMBRO_LOG(kNembroLogDetail, "Image:GetUncompBuff: Finished with device input buffer");
        retirePending();
    }
}

void Image::passThroughStep(Call& call)
{
    if (pending_) {
        _QVL_Sequence<unsigned char>& bytes = pending_->buffer();
        // Copies what fits: with 150 octets left and room for 100, it copies 100 and leaves 50 for
        // the next call. The first difference cannot wrap, since consumed_ never passes the
        // packet's length.
        const uint32_t n = std::min(bytes.length() - consumed_, call.room());
        if (n > 0) std::memcpy(call.buffer + call.actual, bytes.data() + consumed_, n);
        consumed_ += n;
        // Comes after the copy because it advances call.actual, which the copy uses as its target.
        passedThrough(call, call.buffer + call.actual, n);
        if (consumed_ < bytes.length()) return;
        NEMBRO_LOG(kNembroLogDetail, "Image:GetUncompBuff: Finished with device input buffer");
        retirePending();
    }
    // Reached once the last packet is emptied, so the page's end is reported in the same call as
    // its last octets, even if they fill the buffer.
    if (inputEnded_) endWithPacketFlags(call);
}

// The move leaves pending_ null, which is the loop's sign to read again. Called with nothing
// pending, it empties spare_ too.
void Image::retirePending() { spare_ = std::move(pending_); }

void Image::passedThrough(Call& call, const uint8_t* octets, uint32_t n)
{
    if (n > 0 && imageLogSwitch_ == 1) {
        imageLog_.LogImgBuffer(octets, n);
        NEMBRO_LOG(kNembroLogFlow, " LogImage:LogImgBuffer: %ld saved, No using Pipe", static_cast<long>(n));
    }
    call.actual += n;
    NEMBRO_LOG(kNembroLogFlow, "Image:GetUncompBuff: ipConvert OUT consumed [%d] produced [%d] wResult [%d]",
               static_cast<int>(n), static_cast<int>(n), kPassThroughResult);
}

void Image::drainToPageEnd(Call& call)
{
    NEMBRO_LOG(kNembroLogProgress, "Image:GetUncompBuff: the page is complete; reading the rest of its packets");
    while (!inputEnded_) {
        ScanPacket packet;
        const PacketRead read = readPacket(packet);
        if (read != PacketRead::Ok) {
            failRead(call, read);
            return;
        }
        // Sets inputEnded_, which ends this loop, and leaves the last packet's flags for
        // endWithPacketFlags to report.
        takeFlags(packet);
    }
}

// Works straight on readPacket and the last flags, not through a Call, so draining leaves the
// stored final status and flags as they were.
nembro_status Image::DrainJob(int32_t* cancel, int32_t* endOfJob)
{
    uint32_t pageEnds = 0;
    while (!streamBroken_ && stream_ && !DeviceEndedJob()) {
        // The flag is that of the last packet read, so each page end is counted once, just before
        // the first read beyond it. The next page then starts with a full allowance of octets and
        // of empty packets.
        if (lastEndOfPage_) {
            // The page was complete before the cancel took effect: the
            // device's cancel packet follows it, and is read off too.
            if (++pageEnds > kDrainPageEnds) break;
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:StopScan:Didn't receive a cancel/eoj.  Pull cancel packet\n");
            pageRoomLeft_ = pageRoom();
            emptyPackets_ = 0;
        }
        ScanPacket packet;
        if (readPacket(packet) != PacketRead::Ok) break;
        takeFlags(packet);
    }
    *cancel = lastCancelled_;
    *endOfJob = lastEndOfJob_;
    // On failure both outputs are 0, because either flag being set would have made this a success.
    if (DeviceEndedJob()) return NEMBRO_SUCCESS;
    // Each drain's failure in its own words: the drain of the page being read,
    // or the one across the end of a page the device finished first.
    NEMBRO_LOG(kNembroLogError,
               pageEnds == 0 ? "NembroScan:StopScan:Cancel Scan Job:  GetUncompressedBuffer Problem(%d)"
                             : "NembroScan:StopScan:Cancel btw Scan Job:  GetUncompressedBuffer Problem(%d)",
               static_cast<int>(SCAN_STATUS_DATA_ERROR));
    return SCAN_STATUS_DATA_ERROR;
}

// Every packet, converted, copied or drained, is read through here, so this is where the page's
// limits are kept and where a broken stream is recorded. DrainJob reads nothing more once
// streamBroken_ is set.
PacketRead Image::readPacket(ScanPacket& packet, PacketPayloadRoom* payloadRoom)
{
    const PacketRead read = ReadImagePacket(*stream_, appliesByteOrder(), pageRoomLeft_, packet, payloadRoom);
    if (read != PacketRead::Ok) {
        streamBroken_ = true;
        return read;
    }
    // Octets placed directly in the caller's buffer are no longer in the packet but still count
    // against the page.
    const uint32_t length = packet.buffer().length() + (payloadRoom ? payloadRoom->taken : 0);
    pageRoomLeft_ -= length;
    const bool ends = packet.endOfPage() || packet.jobCancelled() || packet.endOfJob();
    // The increment runs only for an empty packet that ends nothing. The count covers the whole
    // page, so packets with data in between do not reset it.
    if (length == 0 && !ends && ++emptyPackets_ > kMaxEmptyPackets) {
        // A device that only sends empty packets would hold the page open
        // for ever, each within the silence bound.
        streamBroken_ = true;
        return PacketRead::TooLong;
    }
    return PacketRead::Ok;
}

void Image::failRead(Call& call, PacketRead read)
{
    if (pd_log) {
        if (read == PacketRead::FrameFailed)
            pd_log->Print(kNembroLogError, "Image:GetUncompBuff: failed to demarshalled order");
        else if (read == PacketRead::PacketFailed)
            pd_log->Print(kNembroLogError, "Image:GetUncompBuff: failed to demarshalled Packet");
        else
            pd_log->Print(kNembroLogError, "Image:GetUncompBuff: a packet beyond what the page can take (%llu octets left)",
                          static_cast<unsigned long long>(pageRoomLeft_));
        pd_log->Print(kNembroLogError, "Image:GetUncompBuff: Demarshall error reading from the device");
    }
    call.status = SCAN_STATUS_DATA_ERROR;
    call.cancel = 1;
    finish(call);
}

uint64_t Image::pageRoom() const
{
    // Widened to 64 bits before multiplying: 100000 bytes per line by 50000 rows is 5000000000,
    // more than 32 bits hold.
    const uint64_t raw = uint64_t{geometry_.dwBytesPerLine} * geometry_.dwPixelHeight;
    if (raw == 0) return kUnknownPageOctets;
    // The octets of a compressed page do not follow from its raw size, so it gets a multiple of
    // that size plus a fixed slack. Other pages may take exactly their raw size.
    if (ticket_.compression == ticket_code::kCompressionJpeg) return kJpegPageMultiple * raw + kJpegPageSlack;
    return raw;
}

void Image::takeFlags(const ScanPacket& packet)
{
    // Each packet replaces the three flags, reduced to 0 or 1, while pd_eoj_seen stays set once
    // any packet has ended the job.
    lastEndOfJob_ = packet.endOfJob() != 0;
    lastEndOfPage_ = packet.endOfPage() != 0;
    lastCancelled_ = packet.jobCancelled() != 0;
    if (lastEndOfJob_) pd_eoj_seen = 1;
    // End of job ends the page too: the device sends nothing after it.
    inputEnded_ = lastEndOfPage_ || lastEndOfJob_ || lastCancelled_;
}

bool Image::appliesByteOrder() const
{
    return ticket_.transportType == ticket_code::kTransportUsb || ticket_.transportType == ticket_code::kTransportIp;
}

void Image::endWithPacketFlags(Call& call)
{
    call.endOfJob = lastEndOfJob_;
    call.cancel = lastCancelled_;
    // End of job alone is reported as end of page too. If the job was also cancelled, end of page
    // is reported only when the packet itself says so.
    call.endOfPage = lastEndOfPage_ || (lastEndOfJob_ && !lastCancelled_);
    finish(call);
}

// The status and flags must be in the call before this runs, since they are copied here for all
// later calls. The byte count is not kept, so those calls report 0 bytes.
void Image::finish(Call& call)
{
    call.stopped = true;
    finished_ = true;
    finalStatus_ = call.status;
    finalEndOfPage_ = call.endOfPage;
    finalEndOfJob_ = call.endOfJob;
    finalCancel_ = call.cancel;
}

bool Image::open_pipeline()
{
    NEMBRO_LOG(kNembroLogEntry, "Image::open_pipeline() entry");
    chain_ = ChooseImageChain(ticket_, orientation_, geometry_, realignment_);
    logChain();
    // No transforms is a success that leaves hPipe null, which the other steps read as a page to
    // be copied unchanged.
    if (chain_.specs.empty()) {
        NEMBRO_LOG(kNembroLogDetail, "No transforms!  By passing pass through xfrom since its slow as dirt!");
        NEMBRO_LOG(kNembroLogProgress, "Image::Open passthru - don't use the pipe: orientation %d",
                   static_cast<int>(orientation_));
        return true;
    }
    const int count = static_cast<int>(chain_.specs.size());
    NEMBRO_LOG(kNembroLogDetail, "Opening image pipeline with [%d] xforms", count);
    IpPipeline* pipe = nullptr;
    const WORD opened = ipOpen(count, chain_.specs.data(), 0, &pipe);
    NEMBRO_LOG(kNembroLogDetail, "ipOpen return [%d]", static_cast<int>(opened));
    if (opened != IP_DONE) return false;
    // Owned from here on, so the failure path below closes the pipeline by resetting it.
    hPipe.reset(pipe);
    ImageTraits traits{};
    traits.lRowPixels = static_cast<LONG>(geometry_.dwPixelWidth);
    traits.lPixelBits = static_cast<LONG>(ticket_.bitDepth);
    // 24 bits per pixel or more gives 3 components; 8 gives 1.
    traits.lComponents = ticket_.bitDepth >= kColourBitDepth ? kColourComponents : kGreyComponents;
    traits.lXResolution = static_cast<LONG>(static_cast<uint32_t>(ticket_.xResolution) << kFixedPointShift);
    traits.lYResolution = static_cast<LONG>(static_cast<uint32_t>(ticket_.yResolution) << kFixedPointShift);
    traits.lNumRows = static_cast<LONG>(geometry_.dwPixelHeight);
    traits.lSpareA = -1;
    traits.lSpareB = -1;
    NEMBRO_LOG(kNembroLogDetail, "Setting pipeline input traits");
    if (ipSetInputTraits(hPipe.get(), &traits) != IP_DONE) {
        hPipe.reset();
        return false;
    }
    // The line shows the handle as a number, cut to an int.
    NEMBRO_LOG(kNembroLogEntry, "Image::open_pipeline() entry; hPipe [%d]",
               static_cast<int>(reinterpret_cast<intptr_t>(hPipe.get())));
    return true;
}

void Image::logChain() const
{
    for (size_t i = 0; i < chain_.specs.size(); ++i) {
        const XformSpec& spec = chain_.specs[i];
        const int count = static_cast<int>(i + 1);
        if (isTransform(spec, kJpegDecodeTemplate))
            NEMBRO_LOG(kNembroLogProgress, "Adding JPEG transform; count [%d]", count);
        else if (isTransform(spec, kSyccTemplate))
            NEMBRO_LOG(kNembroLogProgress, "Adding sYCC transform; count [%d]", count);
        else if (isTransform(spec, kRotationTemplate))
            NEMBRO_LOG(kNembroLogProgress, "Adding rotation transform; count [%d]", count);
        else if (isTransform(spec, kRealignmentTemplate))
            NEMBRO_LOG(kNembroLogProgress, "Adding realign transform; count [%d]", count);
    }
    // Testing for an empty chain first keeps back() from being called on one; the line appears
    // only when realignment is the last transform.
    if (!chain_.specs.empty() && isTransform(chain_.specs.back(), kRealignmentTemplate))
        NEMBRO_LOG(kNembroLogDetail, "Configuring for row realignment.");
}
