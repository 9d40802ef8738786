// Job control: a job submitted and its pages started, each page read through
// its own Image, the job cancelled and its packets drained, the reservation,
// the user-ready attribute, the adapter's orientation and the feeder status.
//
//   STATE_IDLE --StartScan: job submitted--> STATE_PAUSED (page started)
//   STATE_PAUSED --StartScan--> STATE_PAUSED (next page started)
//   STATE_PAUSED --end of page--> STATE_PAUSED (more pages) or STATE_IDLE (end of job)
//   any --cancel, a failed realignment fetch, StopScan--> STATE_IDLE
#include <memory>
#include <new>
#include <vector>

#include "broker/transport/tcp/iiop_listening_point.h"
#include "broker/transport/tcp/iiop_transport.h"
#include "scanclient/image.h"
#include "scanclient/nembro_scan.h"
#include "scanclient/nembro_scan_log.h"
#include "scanclient/page_open.h"
#include "scanclient/scan_in_use.h"
#include "scanclient/ticket_codes.h"

namespace {

// The reservation time-out the device is asked for, in seconds; the toolkit
// caller's own time-out is not passed on.
constexpr uint32_t kReserveTimeoutSeconds = 30;

// The device's user-ready states as this client sets them.
constexpr uint32_t kUserReadyIdle = 1;
constexpr uint32_t kUserReadyWait = 2;

// ScanStatus adfState: a document is in the feeder.
constexpr uint32_t kAdfLoaded = 2;

bool feederTicket(uint32_t inputSource)
{
    return inputSource == ticket_code::kAdfSimplex || inputSource == ticket_code::kAdfDuplex;
}

}  // namespace

// A page reader of the generation in use for the page just started.
static OwnedImage makeImage(NembroScan& c)
{
    Image* made = WithScanInUse(c, [&](auto&, auto& verified) -> Image* {
        return new (std::nothrow) Image(verified, c.pd_buffer_info.get(), c.pd_realignment_info,
                                        c.pd_realignment_Offsets.get(), c.pd_realignment_Channel_offsets.get(),
                                        c.pd_listen_point.get());
    });
    return OwnedImage(made, [](Image* image) { delete image; });
}

// A TCP data connection that carries an unknown rest of a job (a broken
// page, a drain cut by its bound) is ended, so that no later reply is looked
// for among the job's packets; the next call binds a new connection. A USB
// channel stays as it is: it cannot be opened again.
static void endDataConnection(NembroScan& c)
{
    const IIOP_Transport::ListeningPoint* tcp = IIOP_Transport::ListeningPoint::_narrow(c.pd_listen_point.get());
    if (tcp == nullptr || tcp->closed()) return;
    NEMBRO_LOG_OF(c, kNembroLogError, "NembroScan: the data connection holds an unknown rest of the job; ending it");
    IIOP_Transport::disconnect_listening_point(tcp->host(), tcp->port());
}

// Reads the cancelled job off the connection through `image` (the reader of
// the page in progress) or, without one, through a new reader: up to the
// device's cancel or end of job, across a page the device finished first.
// A drain that cannot get there ends the data connection.
static void drainJob(NembroScan& c, Image* image)
{
    OwnedImage made{nullptr, nullptr};
    if (image == nullptr) {
        made = makeImage(c);
        image = made.get();
    }
    int32_t cancel = 0, endOfJob = 0;
    const nembro_status drained = image ? image->DrainJob(&cancel, &endOfJob) : SCAN_STATUS_NO_MEMORY;
    if (drained != NEMBRO_SUCCESS) {
        NEMBRO_LOG_OF(c, kNembroLogError, "NembroScan:StopScan:Cancel Scan Job:  GetUncompressedBuffer Problem(%d)",
                      static_cast<int>(drained));
        endDataConnection(c);
    }
    NEMBRO_LOG_OF(c, kNembroLogError, "NembroScan:StopScan:Job Cancel [%d]: Set pd_state to idle %d", cancel, c.pd_state);
}

// The job is cancelled on the device and its packets read off the
// connection, so that nothing of it is left for the next call; the client
// is then idle with no job. `image` is the reader of the page in progress,
// or null between pages.
static nembro_status cancelAndDrain(NembroScan& c, Image* image)
{
    WithScanInUse(c, [&](auto& proxy, auto&) { proxy.CancelJob(c.pd_job_id, c.pd_ev); });
    nembro_status status = NEMBRO_SUCCESS;
    if (c.pd_ev.exception()) {
        status = c.pd_ev.check_exception();
        NEMBRO_LOG_OF(c, kNembroLogError, " NembroScan:StopScan:err: cancelled  %x", status);
    } else {
        NEMBRO_LOG_OF(c, kNembroLogProgress,
                      "NembroScan:StopScan: Canceled Scan Job.  Deleting pd_image and sucking pipe dry");
        drainJob(c, image);
    }
    c.pd_state = STATE_IDLE;
    c.pd_job_id = 0;
    return status;
}

// A page that broke (a packet that did not arrive whole or was refused)
// leaves the connection's place in the job unknown, and the job and the
// reservation with the device: the connection is ended and the reservation
// released on the device, which is not left reserved for a client that has
// gone on.
static void endBrokenPage(NembroScan& c)
{
    endDataConnection(c);
    if (c.pd_reservation_id == 0) return;
    NEMBRO_LOG_OF(c, kNembroLogDetail, "Scan job aborted, reset reservation id");
    c.pd_image.reset();
    if (c.Unreserve() != NEMBRO_SUCCESS) c.pd_reservation_id = 0;
}

// A job ticket names the connection its pages are to come on. When the scan
// interface's connection has died or was ended (a failed call, a broken
// page), one harmless call
// first binds the interface to a new one, so that the ticket names a live
// connection rather than one the device no longer has.
static void bindLiveConnection(NembroScan& c)
{
    if (c.pd_io_type != kIoTypeNetwork) return;
    const IIOP_Transport::ListeningPoint* tcp = IIOP_Transport::ListeningPoint::_narrow(
        c.pd_scan2 == 1 ? c.pd_scanner2.bound_listen_point() : c.pd_scanner.bound_listen_point());
    if (tcp != nullptr && tcp->closed() == 0) return;
    ScanStatus status;
    WithScanInUse(c, [&](auto& proxy, auto&) { proxy.GetStatus(status, c.pd_ev); });
    if (c.pd_ev.exception()) c.pd_ev.check_exception();  // SubmitJob then reports the connection's state
}

// After StartPage: the realignment of the page, fetched when the device may
// need it, then the page's reader. A failed fetch cancels the job. `idle`:
// the job was submitted by this call (its first page), which the lines name.
static nembro_status startPageReader(NembroScan& c, int32_t* stage, bool idle)
{
    if (c.pd_scan2 == 1 && c.pd_scan2Ex == 1 && c.pd_scan_caps2x.mayNeedRealignment() > 0) {
        if (idle)
            NEMBRO_LOG_OF(c, kNembroLogProgress, "NembroScan:StartScan:GetRealignmentInfo (STATE_IDLE)");
        else
            NEMBRO_LOG_OF(c, kNembroLogProgress, "NembroScan:StartScan:GetRealignmentInfo (PAUSED STATE)");
        ::RealignmentInfo fetched;
        c.RealignmentInfo(fetched);
        const nembro_status status = c.GetRealignmentInfo(fetched);
        if (status != NEMBRO_SUCCESS) {
            if (idle)
                NEMBRO_LOG_OF(c, kNembroLogProgress, "NembroScan:StartScan:RealignmentInfo (STATE_IDLE) PROBLEM %x", status);
            else
                NEMBRO_LOG_OF(c, kNembroLogProgress, "NembroScan:StartScan:RealignmentInfo (PAUSED STATE) PROBLEM %x",
                              status);
            *stage = 2;
            cancelAndDrain(c, nullptr);
            return status;
        }
        if (!idle) c.RealignmentInfo(fetched);
    } else if (c.pd_scan2Ex == 1) {
        if (idle)
            NEMBRO_LOG_OF(c, kNembroLogDetail, "NembroScan:StartScan:RealignmentInfo (STATE_IDLE) No realignment needed");
        else
            NEMBRO_LOG_OF(c, kNembroLogProgress,
                          "NembroScan:StartScan:GetRealignmentInfo (PAUSED STATE); no realignment needed");
    }
    if (idle) {
        if (c.pd_scan2 == 1) NEMBRO_LOG_OF(c, kNembroLogProgress, "NembroScan:StartScan:RealignmentInfo (STATE_IDLE)");
        c.RealignmentInfo(c.pd_realignment_info);
    }
    c.pd_image = makeImage(c);
    if (!c.pd_image) return SCAN_STATUS_NO_MEMORY;
    if (!idle) NEMBRO_LOG_OF(c, kNembroLogProgress, "NembroScan:StartScan:Start Page after New Image in paused state");
    // The raw image log is made for the first page of a second-generation
    // job only.
    if (c.pd_scan2 == 1 && idle) c.pd_image->SetSwitchValues(c.pd_switch3);
    return NEMBRO_SUCCESS;
}

nembro_status NembroScan::StartScan(int32_t* stage)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:StartScan: entry");
    if (pd_image) {
        NEMBRO_LOG(kNembroLogError, "NembroScan:StartScan: a page is still being read");
        return SCAN_STATUS_INVALID_STATE;
    }
    // Each page counts its own rows beyond the device's.
    lExcessLines = 0;
    const bool idle = pd_state == STATE_IDLE;
    if (pd_state == STATE_IDLE) {
        if (!pd_pScanParams || !pd_buffer_info) {
            NEMBRO_LOG(kNembroLogError, "NembroScan:StartScan: no scan parameters or buffer information yet");
            return SCAN_STATUS_INVALID_PARAMETER;
        }
        bindLiveConnection(*this);
        const nembro_status submitted = WithScanInUse(*this, [&](auto& proxy, auto& verified) -> nembro_status {
            TicketOf<decltype(verified)> ticket;
            ConvertTicket(*this, ticket, pd_pScanParams.get());
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:StartScan : Submitting scan job (%s)", pd_scan2 == 1 ? "orb2" : "orb1");
            LogTicket(*this, ticket);
            uint32_t jobId = 0;
            const uint32_t result = proxy.SubmitJob(ticket, jobId, pd_ev);
            if (pd_ev.exception()) {
                const nembro_status failed = pd_ev.check_exception();
                NEMBRO_LOG(kNembroLogError, "NembroScan:StartScan exception after SubmitJob %x", failed);
                NEMBRO_LOG(kNembroLogError, "NembroScan:StartScan SubmitJob Exception %x", failed);
                *stage = 1;
                return failed;
            }
            if (result != NEMBRO_SUCCESS) {
                NEMBRO_LOG(kNembroLogError, "NembroScan::StartScan SubmitJob returnValue %ld != NEMBRO_SUCCESS ",
                           static_cast<long>(result));
                return DeviceStatus(result);
            }
            verified = ticket;
            pd_job_id = jobId;
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:StartScan:Created Job [%d]", static_cast<int>(jobId));
            NEMBRO_LOG(kNembroLogRecords, "NembroScan:StartScan: Scan Settings After Verification");
            LogTicket(*this, verified);
            return NEMBRO_SUCCESS;
        });
        if (submitted != NEMBRO_SUCCESS) return submitted;
        pd_state = STATE_PAUSED;
        NEMBRO_LOG(kNembroLogDetail, "Start Page");
    } else if (pd_state == STATE_PAUSED) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:StartScan:Start Page after paused state");
    } else {
        return NEMBRO_SUCCESS;
    }
    WithScanInUse(*this, [&](auto& proxy, auto&) { proxy.StartPage(pd_job_id, pd_ev); });
    if (pd_ev.exception()) {
        // A oneway call fails only when it could not be sent; the page's
        // reader still comes, and its read reports what the device did.
        const nembro_status failed = pd_ev.check_exception();
        if (idle)
            NEMBRO_LOG(kNembroLogError, " NembroScan:StartScan:err: pd_scanner.StartPage %x", failed);
        else
            NEMBRO_LOG(kNembroLogError, " NembroScan:StartScan:err: paused state pd_scanner.StartPage %x", failed);
        const nembro_status made = startPageReader(*this, stage, idle);
        return made != NEMBRO_SUCCESS ? made : failed;
    }
    return startPageReader(*this, stage, idle);
}

nembro_status NembroScan::ReadScan(BYTE* buffer, uint32_t bytes, uint32_t* read)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan::ReadScan entry requesting [%d]", static_cast<int>(bytes));
    *read = 0;
    if (!pd_image) {
        NEMBRO_LOG(kNembroLogProgress,
                   "NembroScan:: Problem : entry: pd_image = 0; app is asking for data after device indicated done");
        return SCAN_STATUS_END_OF_PAGE;
    }
    int32_t endOfPage = 0, endOfJob = 0, cancel = 0;
    nembro_status status = pd_image->GetUncompressedBuffer(buffer, bytes, read, &endOfPage, &endOfJob, &cancel);
    NEMBRO_LOG(kNembroLogProgress, "Read [%d] bytes; EOP [%d] EOJ [%d] Cancel [%d]", static_cast<int>(*read), endOfPage,
               endOfJob, cancel);
    if (!cancel && !endOfPage) return status;
    if (cancel && !pd_image->DeviceEndedJob()) {
        // The page ended on this side (a packet or the pipeline failed)
        // while the device may still be sending it.
        if (status == SCAN_STATUS_DATA_ERROR) {
            endBrokenPage(*this);
        } else {
            OwnedImage reader = std::move(pd_image);
            cancelAndDrain(*this, reader.get());
        }
    }
    if (cancel) {
        pd_state = STATE_IDLE;
        pd_job_id = 0;
        NEMBRO_LOG(kNembroLogProgress, "Job Cancelled %x", status);
        if (status == NEMBRO_SUCCESS) {
            NEMBRO_LOG(kNembroLogDetail, "Job Cancelled");
            status = SCAN_STATUS_JOB_CANCELLED;
        }
    } else {
        if (endOfJob) {
            pd_state = STATE_IDLE;
            pd_job_id = 0;
        } else {
            pd_state = STATE_PAUSED;
        }
        const uint32_t source = WithScanInUse(*this, [](auto&, auto& verified) { return verified.inputSource(); });
        if (feederTicket(source)) {
            lExcessLines = pd_image ? pd_image->GetExcessLines() : 0;
            status = SCAN_STATUS_END_OF_PAGE;
            NEMBRO_LOG(kNembroLogProgress, "ReadScan: ADF EndOfPage (%s), lExcessLines %ld", pd_scan2 == 1 ? "orb2" : "orb1",
                       static_cast<long>(lExcessLines));
        }
    }
    pd_image.reset();
    NEMBRO_LOG(kNembroLogEntry, "NembroScan::ReadScan exit returning [%d]; returnValue [%d]", static_cast<int>(*read),
               static_cast<int>(status));
    return status;
}

nembro_status NembroScan::StopScan()
{
    if (pd_state != STATE_PAUSED) return NEMBRO_SUCCESS;
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:StopScan:Canceling Scan Job:  CancelJob(%d)", static_cast<int>(pd_job_id));
    if (pd_image && pd_image->IsEndOfJob()) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:StopScan seen EOJ, not cancelling\n");
        pd_image.reset();
        pd_state = STATE_IDLE;
        pd_job_id = 0;
        return NEMBRO_SUCCESS;
    }
    // Between the pages of a job (no reader) the job is ended on the device
    // too: the next StartScan then submits a job of its own rather than
    // start the old job's next sheet with the old ticket.
    OwnedImage reader = std::move(pd_image);
    return cancelAndDrain(*this, reader.get());
}

nembro_status NembroScan::Reserve()
{
    const auto leave = [this](nembro_status status) {
        NEMBRO_LOG(kNembroLogEntry, " NembroScan::Reserve: nembro_status %x", status);
        return status;
    };
    // A reservation already held is this client's: nothing to ask.
    if (pd_reservation_id != 0) return leave(NEMBRO_SUCCESS);
    if (RefusedWhilePageOpen(*this, "Reserve")) return leave(SCAN_STATUS_INVALID_STATE);
    return leave(WithScanInUse(*this, [&](auto& proxy, auto&) -> nembro_status {
        // The id is kept only when the device reserved: one it sent with a
        // refusal would make every later Reserve report success.
        uint32_t reservationId = 0;
        const uint32_t result = proxy.Reserve(reservationId, kReserveTimeoutSeconds, pd_ev);
        if (pd_ev.exception()) {
            const nembro_status failed = pd_ev.check_exception();
            NEMBRO_LOG(kNembroLogError, " NembroScan::Reserve:err: pd_scanner.Reserve %x", failed);
            return failed;
        }
        if (result != NEMBRO_SUCCESS) {
            NEMBRO_LOG(kNembroLogError, " NembroScan::Reserve:err: NEMBRO_SUCCESS != nembro_status %x", result);
            return DeviceStatus(result);
        }
        pd_reservation_id = reservationId;
        const uint32_t ready = proxy.userReadyToScan(pd_ev);
        if (pd_ev.exception()) {
            const nembro_status failed = pd_ev.check_exception();
            NEMBRO_LOG(kNembroLogError, " NembroScan::Reserve:err: pd_scanner.Reserve %x", failed);
            return failed;
        }
        if (ready == kUserReadyIdle) {
            proxy.userReadyToScan(kUserReadyWait, pd_ev);
            if (pd_ev.exception()) {
                const nembro_status failed = pd_ev.check_exception();
                NEMBRO_LOG(kNembroLogError, " NembroScan::Reserve:err: pd_scanner.userReadyToScan (Wait) %x", failed);
                return failed;
            }
        }
        return NEMBRO_SUCCESS;
    }));
}

nembro_status NembroScan::Unreserve()
{
    const auto leave = [this](nembro_status status) {
        NEMBRO_LOG(kNembroLogEntry, " NembroScan::Unreserve: nembro_status %x", status);
        return status;
    };
    if (pd_reservation_id == 0) return leave(NEMBRO_SUCCESS);
    if (RefusedWhilePageOpen(*this, "Unreserve")) return leave(SCAN_STATUS_INVALID_STATE);
    return leave(WithScanInUse(*this, [&](auto& proxy, auto&) -> nembro_status {
        const uint32_t result = proxy.Unreserve(pd_reservation_id, pd_ev);
        if (pd_ev.exception()) {
            const nembro_status failed = pd_ev.check_exception();
            NEMBRO_LOG(kNembroLogError, " NembroScan::Unreserve:err: pd_scanner.Unreserve %x", failed);
            return failed;
        }
        if (result != NEMBRO_SUCCESS) {
            NEMBRO_LOG(kNembroLogError, " NembroScan::Unreserve:err: NEMBRO_SUCCESS != nembro_status %x", result);
            return DeviceStatus(result);
        }
        proxy.userReadyToScan(kUserReadyIdle, pd_ev);
        pd_reservation_id = 0;
        if (pd_ev.exception()) {
            const nembro_status failed = pd_ev.check_exception();
            NEMBRO_LOG(kNembroLogError, " NembroScan::Unreserve:err: pd_scanner.userReadyToScan (Idle) %x", failed);
            return failed;
        }
        return NEMBRO_SUCCESS;
    }));
}

nembro_status NembroScan::SetUserReadyToScanState(uint32_t state)
{
    if (RefusedWhilePageOpen(*this, "SetUserReadyToScanState")) return SCAN_STATUS_INVALID_STATE;
    nembro_status status = NEMBRO_SUCCESS;
    WithScanInUse(*this, [&](auto& proxy, auto&) { proxy.userReadyToScan(state, pd_ev); });
    if (pd_ev.exception()) {
        status = pd_ev.check_exception();
        NEMBRO_LOG(kNembroLogError, " NembroScan::SetUserReadyToScanState:err: pd_scanner.userReadyToScan %x", status);
    }
    NEMBRO_LOG(kNembroLogEntry, " NembroScan::SetUserReadyToScanState: urs %d", static_cast<int>(state));
    return status;
}

nembro_status NembroScan::GetUserReadyToScanState(uint32_t* state)
{
    *state = kUserReadyIdle;
    if (RefusedWhilePageOpen(*this, "GetUserReadyToScanState")) return SCAN_STATUS_INVALID_STATE;
    const uint32_t ready = WithScanInUse(*this, [&](auto& proxy, auto&) { return proxy.userReadyToScan(pd_ev); });
    if (pd_ev.exception()) {
        const nembro_status failed = pd_ev.check_exception();
        NEMBRO_LOG(kNembroLogError, " NembroScan::GetUserReadyToScanState:err: pd_scanner.userReadyToScan %x", failed);
        return failed;
    }
    *state = ready;
    NEMBRO_LOG(kNembroLogEntry, " NembroScan::GetUserReadyToScanState: urs %d", static_cast<int>(*state));
    return NEMBRO_SUCCESS;
}

nembro_status NembroScan::GetTMAOrientation(int32_t* orientation)
{
    *orientation = 0;
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetTMAOrientation: entry pd_scan2 %d", pd_scan2);
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetTMAOrientation: entry pd_scan2 %d TRUE = 1", pd_scan2);
    nembro_status status = SCAN_STATUS_NOT_SUPPORTED;
    if (pd_scan2 != 1) {
        NEMBRO_LOG(kNembroLogProgress, " NembroScan:GetTMAOrientation:  not supported; pd_scan2 %d", pd_scan2);
    } else if (RefusedWhilePageOpen(*this, "GetTMAOrientation")) {
        return SCAN_STATUS_INVALID_STATE;
    } else {
        status = DeviceStatus(pd_scanner2.QueryTMAOrientation(pd_reservation_id, *orientation, pd_ev));
        if (pd_ev.exception()) {
            status = pd_ev.check_exception();
            NEMBRO_LOG(kNembroLogError, " NembroScan:GetTMAOrientation:err pd_ev: QueryTMAOrientation %x", status);
            *orientation = 0;
            return status;
        }
        NEMBRO_LOG(kNembroLogProgress,
                   " NembroScan:GetTMAOrientation:  %ld (1:Film),(2:Slide),(-1:Backing on),(-2:bad holder), (-3:unplugged)",
                   static_cast<long>(*orientation));
    }
    if (status != NEMBRO_SUCCESS) {
        NEMBRO_LOG(kNembroLogError, " NembroScan:GetTMAOrientation:err: QueryTMAOrientation %x", status);
        *orientation = 0;
    }
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetTMAOrientation: exit tmaOrientation %d status %d", *orientation,
               static_cast<int>(status));
    return status;
}

nembro_status NembroScan::IsADFReady(BYTE* loaded)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:IsADFReady: entry");
    if (RefusedWhilePageOpen(*this, "IsADFReady")) return SCAN_STATUS_INVALID_STATE;
    ScanStatus scanStatus;
    const uint32_t result = WithScanInUse(*this, [&](auto& proxy, auto&) { return proxy.GetStatus(scanStatus, pd_ev); });
    if (pd_ev.exception()) {
        const nembro_status failed = pd_ev.check_exception();
        NEMBRO_LOG(kNembroLogError, " NembroScan:IsADFReady:err: CheckAndGetCapabilities %x", failed);
        return failed;
    }
    if (result == NEMBRO_SUCCESS && scanStatus.adfState() == kAdfLoaded) *loaded = 1;
    if (result != NEMBRO_SUCCESS) NEMBRO_LOG(kNembroLogError, "NembroScan:IsADFReady: returnValue != NEMBRO_SUCCESS %d",
                                            static_cast<int>(result));
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:IsADFReady: exit ADFLoaded %d", *loaded);
    return DeviceStatus(result);
}
