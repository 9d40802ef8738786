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

#include "scanclient/image.h"
#include "scanclient/nembro_scan.h"
#include "scanclient/nembro_scan_log.h"
#include "scanclient/page_open.h"
#include "scanclient/scan_in_use.h"
#include "scanclient/ticket_codes.h"

namespace {

// Blocks read through a page that is being drained after a cancel.
constexpr uint32_t kDrainBlockBytes = 32768;

// The reservation time-out the device is asked for, in seconds; the toolkit
// caller's own time-out is not passed on.
constexpr uint32_t kReserveTimeoutSeconds = 30;

// The device's user-ready states as this client sets them.
constexpr uint32_t kUserReadyIdle = 1;
constexpr uint32_t kUserReadyWait = 2;

// ScanStatus adfState: a document is in the feeder.
constexpr uint32_t kAdfLoaded = 2;

// What a drain saw before it ended.
struct Drained {
    nembro_status status = NEMBRO_SUCCESS;
    int32_t endOfPage = 0, endOfJob = 0, cancel = 0;
};

// Reads the page through `image` until `done` says so or a read fails.
template <class Done>
Drained drain(Image& image, Done done)
{
    std::vector<uint8_t> scratch(kDrainBlockBytes);
    Drained d;
    for (;;) {
        uint32_t actual = 0;
        d.status = image.GetUncompressedBuffer(scratch.data(), kDrainBlockBytes, &actual, &d.endOfPage, &d.endOfJob,
                                               &d.cancel);
        if (d.status != NEMBRO_SUCCESS || done(d)) return d;
    }
}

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
                                        c.pd_listen_point);
    });
    return OwnedImage(made, [](Image* image) { delete image; });
}

// The job is cancelled and its packets read off the connection up to the
// device's cancel or end of job, so that nothing of it is left for the next
// call; the client is then idle with no job.
static void cancelAndDrain(NembroScan& c)
{
    WithScanInUse(c, [&](auto& proxy, auto&) { proxy.CancelJob(c.pd_job_id, c.pd_ev); });
    if (c.pd_ev.exception()) {
        const nembro_status failed = c.pd_ev.check_exception();
        NEMBRO_LOG_OF(c, kNembroLogError, " NembroScan:StopScan:err: cancelled  %x", failed);
    } else if (OwnedImage image = makeImage(c)) {
        drain(*image, [](const Drained& d) { return d.cancel || d.endOfJob; });
    }
    c.pd_state = STATE_IDLE;
    c.pd_job_id = 0;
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
            cancelAndDrain(c);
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
    if (status == SCAN_STATUS_DATA_ERROR && pd_reservation_id != 0) {
        NEMBRO_LOG(kNembroLogDetail, "Scan job aborted, reset reservation id");
        pd_reservation_id = 0;
    }
    if (!cancel && !endOfPage) return status;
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
            lExcessLines = pd_image->GetExcessLines();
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
    if (pd_state != STATE_PAUSED || !pd_image) return NEMBRO_SUCCESS;
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:StopScan:Canceling Scan Job:  CancelJob(%d)", static_cast<int>(pd_job_id));
    const int32_t oldState = pd_state;
    if (pd_image->IsEndOfJob()) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:StopScan seen EOJ, not cancelling\n");
        pd_image.reset();
        pd_state = STATE_IDLE;
        pd_job_id = 0;
        return NEMBRO_SUCCESS;
    }
    WithScanInUse(*this, [&](auto& proxy, auto&) { proxy.CancelJob(pd_job_id, pd_ev); });
    if (pd_ev.exception()) {
        const nembro_status failed = pd_ev.check_exception();
        NEMBRO_LOG(kNembroLogError, " NembroScan:StopScan:err: cancelled  %x", failed);
        pd_image.reset();
        pd_state = STATE_IDLE;
        pd_job_id = 0;
        return failed;
    }
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:StopScan: Canceled Scan Job.  Deleting pd_image and sucking pipe dry");
    Drained first = drain(*pd_image, [](const Drained& d) { return d.endOfPage || d.endOfJob || d.cancel; });
    pd_image.reset();
    if (first.status != NEMBRO_SUCCESS)
        NEMBRO_LOG(kNembroLogError, "NembroScan:StopScan:Cancel Scan Job:  GetUncompressedBuffer Problem(%d)",
                   static_cast<int>(first.status));
    // The page was complete before the cancel took effect: the device's
    // cancel packet follows it, and is read off too.
    if (first.status == NEMBRO_SUCCESS && !first.cancel && !first.endOfJob) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:StopScan:Didn't receive a cancel/eoj.  Pull cancel packet\n");
        if (OwnedImage next = makeImage(*this)) {
            const Drained second = drain(*next, [](const Drained& d) { return d.cancel || d.endOfJob; });
            if (second.status != NEMBRO_SUCCESS)
                NEMBRO_LOG(kNembroLogError, "NembroScan:StopScan:Cancel btw Scan Job:  GetUncompressedBuffer Problem(%d)",
                           static_cast<int>(second.status));
            first.cancel = second.cancel;
        }
    }
    // Whatever the drain saw, the job is over for this client: a failed
    // drain leaves a connection that carries no page of it any more.
    NEMBRO_LOG(kNembroLogError, "NembroScan:StopScan:Job Cancel [%d]: Set pd_state to idle %d", first.cancel, oldState);
    pd_state = STATE_IDLE;
    pd_job_id = 0;
    return NEMBRO_SUCCESS;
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
        const uint32_t result = proxy.Reserve(pd_reservation_id, kReserveTimeoutSeconds, pd_ev);
        if (pd_ev.exception()) {
            const nembro_status failed = pd_ev.check_exception();
            NEMBRO_LOG(kNembroLogError, " NembroScan::Reserve:err: pd_scanner.Reserve %x", failed);
            return failed;
        }
        if (result != NEMBRO_SUCCESS) {
            NEMBRO_LOG(kNembroLogError, " NembroScan::Reserve:err: NEMBRO_SUCCESS != nembro_status %x", result);
            return DeviceStatus(result);
        }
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
