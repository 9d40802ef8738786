// The reader of one page: takes the input stream of the connection the job
// ticket named, reads the device's ScanPacket records from it one by one,
// opens the image pipeline on the first packet with the transforms that the
// ticket and the packet call for, and turns the packets' bytes into finished
// rows in the caller's buffer, reporting end of page, end of job and cancel.
//
// Once a page has ended (end of page, end of job, cancel or a failure) the
// reader takes no further octet from the connection, and it never leaves the
// page's packets in it: a pipeline that finishes early has the rest of the
// page read off and dropped. Every read waits no longer than the transport's
// silence bound. The reader runs on the caller's thread and is not shared.
#pragma once

#include <cstdint>
#include <memory>

#include "broker/broker.h"
#include "diag/log.h"
#include "imaging/pipeline.h"
#include "scanclient/image_chain.h"
#include "protocol/scan/scan_packet.h"
#include "scanclient/image_log.h"
#include "scanclient/image_packet.h"
#include "scanclient/page_ticket.h"
#include "scanclient/nembro_status.h"
#include "toolkit_records.h"

class Image {
public:
    // A first-generation page: never realigned, whatever `realignment` says.
    // `geometry` may be null (no geometry known: the page has no rows to
    // rotate). `connection` may be null; the page then fails to read. The
    // connection is held for the reader's life.
    Image(const ScanSettings& ticket, const BUFFER_INFO* geometry, const RealignmentInfo& realignment,
          const uint16_t* columnOffsets, const uint16_t* channelOffsets,
          _Nembro_Transport_ListeningPoint* connection);
    // A second-generation page: realigned as `realignment` says, with the
    // client's tables, which must outlive the reader.
    Image(const ScanSettings2& ticket, const BUFFER_INFO* geometry, const RealignmentInfo& realignment,
          const uint16_t* columnOffsets, const uint16_t* channelOffsets,
          _Nembro_Transport_ListeningPoint* connection);
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // The image-log switch: 1 appends every raw payload byte to the image log.
    void SetSwitchValues(uint32_t dwValue1);
    // 1 once a packet with end of job was read.
    int32_t IsEndOfJob() const { return pd_eoj_seen; }
    // Output rows beyond the device's line count of the page, once it ended.
    int32_t GetExcessLines() const { return pd_lExcessLines; }

    // Fills `buffer` with up to `bytes` bytes of finished rows; returns early
    // only when the page ends, the job ends or is cancelled, or on failure.
    // NEMBRO_SUCCESS; SCAN_STATUS_DATA_ERROR (with *cancel 1, or with 0
    // without a connection) when a packet did not arrive whole;
    // SCAN_STATUS_PIPELINE_ERROR with *cancel 1 when the pipeline failed
    // (with the image-log switch 1 a fatal failure answers NEMBRO_SUCCESS with
    // *cancel 1); SCAN_STATUS_NO_MEMORY with *cancel 1 when a packet could
    // not be held. Once the page has ended, every further call answers the
    // same status and flags with no bytes and reads nothing.
    nembro_status GetUncompressedBuffer(uint8_t* buffer, uint32_t bytes, uint32_t* actual, int32_t* endOfPage,
                                        int32_t* endOfJob, int32_t* cancel);

    // 1 once the device ended the job itself: a packet with cancel or end of
    // job was read.
    int32_t DeviceEndedJob() const { return lastCancelled_ || lastEndOfJob_; }
    // Reads the rest of a cancelled job off the connection without
    // converting it: this page's packets and, across at most kDrainPageEnds
    // page ends, those of a page the device finished before it honoured the
    // cancel, up to the device's cancel or end of job. Each page is bounded
    // as a read page is. NEMBRO_SUCCESS with *cancel or *endOfJob set; else
    // SCAN_STATUS_DATA_ERROR (a packet did not arrive, the bound was passed,
    // or an earlier read already left the stream broken), logged in the
    // words of the drain that failed, the connection then holding an unknown
    // rest of the job.
    nembro_status DrainJob(int32_t* cancel, int32_t* endOfJob);

private:
    struct Call;
    struct PipeCloser {
        void operator()(IpPipeline* pipe) const { ipClose(pipe); }
    };
    struct StreamRelease {
        _Nembro_Transport_ListeningPoint* connection;
        void operator()(GIOP_Transport::InStream* in) const { connection->release_instream(in); }
    };

    Image(const PageTicket& ticket, const BUFFER_INFO* geometry,
          const PageRealignment& realignment, _Nembro_Transport_ListeningPoint* connection);

    // Reads the next packet and makes it the pending one; opens the pipeline
    // on the first. Ends the call on failure or cancel.
    void readStep(Call& call);
    void convertStep(Call& call);
    void passThroughStep(Call& call);
    // Counts `n` octets put at the caller's buffer as they came (`octets`
    // is where they now stand) and logs them as the image log asks.
    void passedThrough(Call& call, const uint8_t* octets, uint32_t n);
    // Done with the pending packet: it becomes the spare.
    void retirePending();
    // After the pipeline finished: reads and drops packets until the page's end.
    void drainToPageEnd(Call& call);
    // The next packet of the page, its count bounded by what the page can
    // still take (then charged to it) and the page's empty packets counted;
    // with `payloadRoom` its first octets go there (see ReadImagePacket).
    PacketRead readPacket(ScanPacket& packet, PacketPayloadRoom* payloadRoom = nullptr);
    // Logs a failed read and ends the call with a data error.
    void failRead(Call& call, PacketRead read);
    // What a page of this ticket and geometry may take in packet octets.
    uint64_t pageRoom() const;
    // Keeps the packet's page flags; end of job or cancel ends the input.
    void takeFlags(const ScanPacket& packet);
    // Whether packets' byte-order flags count: on the transports that have them.
    bool appliesByteOrder() const;
    // The pipeline for the chain, or false when it cannot be opened.
    bool open_pipeline();
    // The page's end: the last packet's flags, end of job ending the page too.
    void endWithPacketFlags(Call& call);
    // Ends the call and every later one with the call's status and flags.
    void finish(Call& call);
    void logRealignment() const;
    // The transforms chosen, one line each, in chain order.
    void logChain() const;

    PageTicket ticket_;
    BUFFER_INFO geometry_{};
    PageRealignment realignment_;
    uint32_t imageLogSwitch_ = 0;
    std::unique_ptr<CLog> pd_log;
    _Nembro_Transport_ListeningPoint* connection_;
    std::unique_ptr<GIOP_Transport::InStream, StreamRelease> stream_;

    bool chainChosen_ = false;
    ImageChain chain_;
    std::unique_ptr<IpPipeline, PipeCloser> hPipe;
    uint32_t stalledPasses_ = 0;

    int32_t lastEndOfJob_ = 0, lastEndOfPage_ = 0, lastCancelled_ = 0;
    uint32_t orientation_ = 0;
    bool inputEnded_ = false;  // a packet ended the page: nothing more is read
    std::unique_ptr<ScanPacket> pending_;
    // A packet read before, kept for the next read: a page is thousands of them.
    std::unique_ptr<ScanPacket> spare_;
    uint32_t consumed_ = 0;
    uint64_t pageRoomLeft_ = 0;  // packet octets the page can still take
    uint32_t emptyPackets_ = 0;
    bool streamBroken_ = false;  // a read failed: the stream's place is lost

    bool finished_ = false;
    nembro_status finalStatus_ = NEMBRO_SUCCESS;
    int32_t finalEndOfPage_ = 0, finalEndOfJob_ = 0, finalCancel_ = 0;

    int32_t pd_eoj_seen = 0;
    int32_t pd_lActualLines = 0;
    int32_t pd_lExcessLines = 0;

    ImageLog imageLog_;
    bool logNamePending_ = true;
};
