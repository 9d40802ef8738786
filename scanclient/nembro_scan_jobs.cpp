// Job control: a job submitted and its pages started, each page read through
// its own Image, the job cancelled and its packets drained. Every path goes
// through the job's table (job_state.h): StartScan, ReadScan and StopScan
// fire an event, the table names the action and the next state, and Enter
// alone changes the state, so that no path leaves a job behind.
#include <algorithm>
#include <iterator>
#include <memory>
#include <new>

#include "broker/transport/tcp/iiop_listening_point.h"
#include "broker/transport/tcp/iiop_transport.h"
#include "scanclient/image.h"
#include "scanclient/nembro_scan.h"
#include "scanclient/nembro_scan_log.h"
#include "scanclient/ticket_codes.h"

// What one host call carries through the table's transitions.
struct NembroScan::JobStep {
    nembro_status status = NEMBRO_SUCCESS;
    int32_t* stage = nullptr;  // StartScan's failure stage
    BYTE* buffer = nullptr;    // ReadScan's buffer, its size and its count
    uint32_t bytes = 0;
    uint32_t* read = nullptr;
    bool pageEnded = false;     // the read ended the page
    uint32_t submittedJob = 0;  // the job this step submitted
    uint32_t endedJob = 0;      // the job the last transition into Idle ended
    int32_t was = STATE_IDLE;   // pd_state before the last transition
    // A page's reader this step made (until the page is open) or ended.
    OwnedImage reader{nullptr, nullptr};
};

namespace {

bool feederTicket(uint32_t inputSource)
{
    return inputSource == ticket_code::kAdfSimplex || inputSource == ticket_code::kAdfDuplex;
}

// Phases and events by their short names, for the table to read as one.
using P = JobPhase;
using E = JobEvent;

}  // namespace

const NembroScan::JobTransition NembroScan::kJobTransitions[] = {
    // from         event                  action                              to
    {P::Idle,     E::StartScan,          &NembroScan::Submit,                P::Idle},
    {P::Idle,     E::Submitted,          &NembroScan::StartFirstPage,        P::Paused},
    {P::Paused,   E::StartScan,          &NembroScan::StartNextPage,         P::Paused},
    {P::Paused,   E::PageStarted,        nullptr,                            P::PageOpen},
    {P::Paused,   E::RealignmentFailed,  &NembroScan::CancelForRealignment,  P::Idle},
    {P::PageOpen, E::StartScan,          &NembroScan::RefuseStart,           P::PageOpen},

    {P::Idle,     E::ReadScan,           &NembroScan::AnswerNoPage,          P::Idle},
    {P::Paused,   E::ReadScan,           &NembroScan::AnswerNoPage,          P::Paused},
    {P::PageOpen, E::ReadScan,           &NembroScan::ReadPage,              P::PageOpen},
    {P::PageOpen, E::PageEnded,          &NembroScan::EndPage,               P::Paused},
    {P::PageOpen, E::JobEnded,           &NembroScan::EndPage,               P::Idle},
    {P::PageOpen, E::DeviceCancelled,    &NembroScan::EndCancelledPage,      P::Idle},
    {P::PageOpen, E::PageFailed,         &NembroScan::CancelFailedPage,      P::Idle},
    {P::PageOpen, E::PageBroken,         &NembroScan::EndBrokenPage,         P::Idle},

    {P::Idle,     E::StopScan,           nullptr,                            P::Idle},
    {P::Paused,   E::StopScan,           &NembroScan::Stop,                  P::Idle},
    {P::PageOpen, E::StopScan,           &NembroScan::Stop,                  P::Idle},
};

JobPhase NembroScan::Phase() const
{
    if (pd_state == STATE_IDLE) return JobPhase::Idle;
    return pd_image ? JobPhase::PageOpen : JobPhase::Paused;
}

nembro_status NembroScan::Fire(JobEvent event, JobStep& step)
{
    while (event != JobEvent::None) {
        const JobPhase from = Phase();
        const auto matches = [&](const JobTransition& t) { return t.from == from && t.event == event; };
        const JobTransition* transition = std::find_if(std::begin(kJobTransitions), std::end(kJobTransitions), matches);
        if (transition == std::end(kJobTransitions)) {
            NEMBRO_LOG(kNembroLogError, "NembroScan: no step for event %d in state %d", static_cast<int>(event),
                       static_cast<int>(from));
            return SCAN_STATUS_INVALID_STATE;
        }
        Enter(transition->to, step);
        event = transition->action ? (this->*transition->action)(step) : JobEvent::None;
    }
    return step.status;
}

void NembroScan::Enter(JobPhase to, JobStep& step)
{
    step.was = pd_state;
    if (to == JobPhase::Idle) {
        step.endedJob = pd_job_id;
        pd_job_id = 0;
    } else if (pd_state == STATE_IDLE) {
        pd_job_id = step.submittedJob;
    }
    pd_state = to == JobPhase::Idle ? STATE_IDLE : STATE_PAUSED;
    if (to == JobPhase::PageOpen) {
        if (step.reader) pd_image = std::move(step.reader);
    } else if (pd_image) {
        step.reader = std::move(pd_image);
    }
}

bool NembroScan::RefusedWhilePageOpen(const char* operation) const
{
    if (!pd_image) return false;
    NEMBRO_LOG(kNembroLogError, "NembroScan:%s: refused while a page is being read", operation);
    return true;
}

nembro_status NembroScan::RaisedStatus(const char* line)
{
    const nembro_status failed = pd_ev.check_exception();
    NEMBRO_LOG(kNembroLogError, line, failed);
    return failed;
}

nembro_status NembroScan::StartScan(int32_t* stage)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:StartScan: entry");
    JobStep step;
    step.stage = stage;
    return Fire(JobEvent::StartScan, step);
}

nembro_status NembroScan::ReadScan(BYTE* buffer, uint32_t bytes, uint32_t* read)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan::ReadScan entry requesting [%d]", static_cast<int>(bytes));
    *read = 0;
    JobStep step;
    step.buffer = buffer;
    step.bytes = bytes;
    step.read = read;
    const nembro_status status = Fire(JobEvent::ReadScan, step);
    if (step.pageEnded)
        NEMBRO_LOG(kNembroLogEntry, "NembroScan::ReadScan exit returning [%d]; returnValue [%d]", static_cast<int>(*read),
                   static_cast<int>(status));
    return status;
}

nembro_status NembroScan::StopScan()
{
    JobStep step;
    return Fire(JobEvent::StopScan, step);
}

JobEvent NembroScan::RefuseStart(JobStep& step)
{
    NEMBRO_LOG(kNembroLogError, "NembroScan:StartScan: a page is still being read");
    step.status = SCAN_STATUS_INVALID_STATE;
    return JobEvent::None;
}

JobEvent NembroScan::Submit(JobStep& step)
{
    // Each page counts its own rows beyond the device's.
    lExcessLines = 0;
    if (!pd_pScanParams || !pd_buffer_info) {
        NEMBRO_LOG(kNembroLogError, "NembroScan:StartScan: no scan parameters or buffer information yet");
        step.status = SCAN_STATUS_INVALID_PARAMETER;
        return JobEvent::None;
    }
    BindLiveConnection();
    step.status = interfaces_.SecondGeneration() ? SubmitTicket(pd_scan_settings2, step)
                                                 : SubmitTicket(pd_scan_settings, step);
    return step.status == NEMBRO_SUCCESS ? JobEvent::Submitted : JobEvent::None;
}

template <class Ticket>
nembro_status NembroScan::SubmitTicket(Ticket& verified, JobStep& step)
{
    Ticket ticket;
    ConvertTicket(ticket, pd_pScanParams.get());
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:StartScan : Submitting scan job (%s)",
               interfaces_.SecondGeneration() ? "orb2" : "orb1");
    LogTicket(ticket);
    uint32_t jobId = 0;
    const uint32_t result = interfaces_.SubmitJob(ticket, jobId, pd_ev);
    const bool raised = pd_ev.exception() != nullptr;
    const nembro_status status = CallOutcome(result, "NembroScan:StartScan exception after SubmitJob %x", [&] {
        NEMBRO_LOG(kNembroLogError, "NembroScan::StartScan SubmitJob returnValue %ld != NEMBRO_SUCCESS ", Wide(result));
    });
    if (raised) {
        NEMBRO_LOG(kNembroLogError, "NembroScan:StartScan SubmitJob Exception %x", status);
        *step.stage = 1;
    }
    if (status != NEMBRO_SUCCESS) return status;
    verified = ticket;
    step.submittedJob = jobId;
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:StartScan:Created Job [%d]", static_cast<int>(jobId));
    NEMBRO_LOG(kNembroLogRecords, "NembroScan:StartScan: Scan Settings After Verification");
    LogTicket(verified);
    return NEMBRO_SUCCESS;
}

JobEvent NembroScan::StartFirstPage(JobStep& step)
{
    NEMBRO_LOG(kNembroLogDetail, "Start Page");
    return StartPage(step, true);
}

JobEvent NembroScan::StartNextPage(JobStep& step)
{
    lExcessLines = 0;
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:StartScan:Start Page after paused state");
    return StartPage(step, false);
}

JobEvent NembroScan::StartPage(JobStep& step, bool first)
{
    interfaces_.StartPage(pd_job_id, pd_ev);
    nembro_status failed = NEMBRO_SUCCESS;
    if (pd_ev.exception()) {
        // A oneway call fails only when it could not be sent; the page's
        // reader still comes, and its read reports what the device did.
        failed = pd_ev.check_exception();
        if (first)
            NEMBRO_LOG(kNembroLogError, " NembroScan:StartScan:err: pd_scanner.StartPage %x", failed);
        else
            NEMBRO_LOG(kNembroLogError, " NembroScan:StartScan:err: paused state pd_scanner.StartPage %x", failed);
    }
    const JobEvent next = StartPageReader(step, first);
    if (step.status == NEMBRO_SUCCESS) step.status = failed;
    return next;
}

// The realignment of the page, fetched when the device may need it, then the
// page's reader. The lines name the job's first page "STATE_IDLE".
JobEvent NembroScan::StartPageReader(JobStep& step, bool first)
{
    if (interfaces_.SecondGeneration() && interfaces_.pd_scan2Ex == 1 && pd_scan_caps2x.mayNeedRealignment() > 0) {
        if (first)
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:StartScan:GetRealignmentInfo (STATE_IDLE)");
        else
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:StartScan:GetRealignmentInfo (PAUSED STATE)");
        ::RealignmentInfo fetched;
        RealignmentInfo(fetched);
        step.status = GetRealignmentInfo(fetched);
        if (step.status != NEMBRO_SUCCESS) {
            if (first)
                NEMBRO_LOG(kNembroLogProgress, "NembroScan:StartScan:RealignmentInfo (STATE_IDLE) PROBLEM %x",
                           step.status);
            else
                NEMBRO_LOG(kNembroLogProgress, "NembroScan:StartScan:RealignmentInfo (PAUSED STATE) PROBLEM %x",
                           step.status);
            *step.stage = 2;
            return JobEvent::RealignmentFailed;
        }
        if (!first) RealignmentInfo(fetched);
    } else if (interfaces_.pd_scan2Ex == 1) {
        if (first)
            NEMBRO_LOG(kNembroLogDetail, "NembroScan:StartScan:RealignmentInfo (STATE_IDLE) No realignment needed");
        else
            NEMBRO_LOG(kNembroLogProgress,
                       "NembroScan:StartScan:GetRealignmentInfo (PAUSED STATE); no realignment needed");
    }
    if (first) {
        if (interfaces_.SecondGeneration())
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:StartScan:RealignmentInfo (STATE_IDLE)");
        RealignmentInfo(realignment_.pd_realignment_info);
    }
    step.reader = MakeImage();
    if (!step.reader) {
        step.status = SCAN_STATUS_NO_MEMORY;
        return JobEvent::None;
    }
    if (!first) NEMBRO_LOG(kNembroLogProgress, "NembroScan:StartScan:Start Page after New Image in paused state");
    // The raw image log is made for the first page of a second-generation
    // job only.
    if (interfaces_.SecondGeneration() && first) step.reader->SetSwitchValues(pd_switch3);
    step.status = NEMBRO_SUCCESS;
    return JobEvent::PageStarted;
}

JobEvent NembroScan::CancelForRealignment(JobStep& step)
{
    // The failed fetch's status is the call's; the cancel's is not.
    CancelAndDrain(step);
    return JobEvent::None;
}

JobEvent NembroScan::AnswerNoPage(JobStep& step)
{
    NEMBRO_LOG(kNembroLogProgress,
               "NembroScan:: Problem : entry: pd_image = 0; app is asking for data after device indicated done");
    step.status = SCAN_STATUS_END_OF_PAGE;
    return JobEvent::None;
}

JobEvent NembroScan::ReadPage(JobStep& step)
{
    int32_t endOfPage = 0, endOfJob = 0, cancel = 0;
    step.status = pd_image->GetUncompressedBuffer(step.buffer, step.bytes, step.read, &endOfPage, &endOfJob, &cancel);
    NEMBRO_LOG(kNembroLogProgress, "Read [%d] bytes; EOP [%d] EOJ [%d] Cancel [%d]", static_cast<int>(*step.read),
               endOfPage, endOfJob, cancel);
    if (!cancel && !endOfPage) return JobEvent::None;
    step.pageEnded = true;
    if (!cancel) return endOfJob ? JobEvent::JobEnded : JobEvent::PageEnded;
    if (pd_image->DeviceEndedJob()) return JobEvent::DeviceCancelled;
    // The page ended on this side (a packet or the pipeline failed) while
    // the device may still be sending it.
    return step.status == SCAN_STATUS_DATA_ERROR ? JobEvent::PageBroken : JobEvent::PageFailed;
}

JobEvent NembroScan::EndPage(JobStep& step)
{
    if (!feederTicket(InputSource())) return JobEvent::None;
    lExcessLines = step.reader->GetExcessLines();
    step.status = SCAN_STATUS_END_OF_PAGE;
    NEMBRO_LOG(kNembroLogProgress, "ReadScan: ADF EndOfPage (%s), lExcessLines %ld",
               interfaces_.SecondGeneration() ? "orb2" : "orb1", static_cast<long>(lExcessLines));
    return JobEvent::None;
}

JobEvent NembroScan::EndCancelledPage(JobStep& step)
{
    ReportCancelled(step);
    return JobEvent::None;
}

JobEvent NembroScan::CancelFailedPage(JobStep& step)
{
    CancelAndDrain(step);
    ReportCancelled(step);
    return JobEvent::None;
}

// A page that broke (a packet that did not arrive whole or was refused)
// leaves the connection's place in the job unknown, and the job and the
// reservation with the device: the connection is ended and the reservation
// released on the device, which is not left reserved for a client that has
// gone on.
JobEvent NembroScan::EndBrokenPage(JobStep& step)
{
    EndDataConnection();
    if (pd_reservation_id != 0) {
        NEMBRO_LOG(kNembroLogDetail, "Scan job aborted, reset reservation id");
        // The reader lets go of the connection's stream before a call is made.
        step.reader.reset();
        if (Unreserve() != NEMBRO_SUCCESS) pd_reservation_id = 0;
    }
    ReportCancelled(step);
    return JobEvent::None;
}

// Between the pages of a job (no reader) the job is ended on the device too:
// the next StartScan then submits a job of its own rather than start the old
// job's next sheet with the old ticket.
JobEvent NembroScan::Stop(JobStep& step)
{
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:StopScan:Canceling Scan Job:  CancelJob(%d)",
               static_cast<int>(step.endedJob));
    if (step.reader && step.reader->IsEndOfJob()) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:StopScan seen EOJ, not cancelling\n");
        return JobEvent::None;
    }
    step.status = CancelAndDrain(step);
    return JobEvent::None;
}

void NembroScan::ReportCancelled(JobStep& step)
{
    NEMBRO_LOG(kNembroLogProgress, "Job Cancelled %x", step.status);
    // Data and pipeline errors, which the reader reports with the cancel
    // flag, stay as they are.
    if (step.status != NEMBRO_SUCCESS) return;
    NEMBRO_LOG(kNembroLogDetail, "Job Cancelled");
    step.status = SCAN_STATUS_JOB_CANCELLED;
}

nembro_status NembroScan::CancelAndDrain(JobStep& step)
{
    interfaces_.CancelJob(step.endedJob, pd_ev);
    if (pd_ev.exception()) return RaisedStatus(" NembroScan:StopScan:err: cancelled  %x");
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:StopScan: Canceled Scan Job.  Deleting pd_image and sucking pipe dry");
    DrainJob(step);
    return NEMBRO_SUCCESS;
}

// Up to the device's cancel or end of job, across a page the device finished
// first. A drain that cannot get there ends the data connection.
void NembroScan::DrainJob(JobStep& step)
{
    if (!step.reader) step.reader = MakeImage();
    int32_t cancel = 0, endOfJob = 0;
    if (!step.reader) {
        NEMBRO_LOG(kNembroLogError, "NembroScan:StopScan:Cancel Scan Job:  GetUncompressedBuffer Problem(%d)",
                   static_cast<int>(SCAN_STATUS_NO_MEMORY));
        EndDataConnection();
    } else if (step.reader->DrainJob(&cancel, &endOfJob) != NEMBRO_SUCCESS) {
        EndDataConnection();  // the reader has logged which drain failed
    }
    NEMBRO_LOG(kNembroLogError, "NembroScan:StopScan:Job Cancel [%d]: Set pd_state to idle %d", cancel, step.was);
}

OwnedImage NembroScan::MakeImage()
{
    return interfaces_.SecondGeneration() ? ImageOf(pd_scan_settings2) : ImageOf(pd_scan_settings);
}

template <class Ticket>
OwnedImage NembroScan::ImageOf(const Ticket& verified)
{
    Image* made = new (std::nothrow)
        Image(verified, pd_buffer_info.get(), realignment_.pd_realignment_info,
              realignment_.pd_realignment_Offsets.get(), realignment_.pd_realignment_Channel_offsets.get(),
              pd_listen_point.get());
    return OwnedImage(made, [](Image* image) { delete image; });
}

uint32_t NembroScan::InputSource() const
{
    return interfaces_.SecondGeneration() ? pd_scan_settings2.inputSource() : pd_scan_settings.inputSource();
}

// A TCP data connection that carries an unknown rest of a job (a broken
// page, a drain cut by its bound) is ended, so that no later reply is looked
// for among the job's packets; the next call binds a new connection. A USB
// channel stays as it is: it cannot be opened again.
void NembroScan::EndDataConnection()
{
    const IIOP_Transport::ListeningPoint* tcp = IIOP_Transport::ListeningPoint::_narrow(pd_listen_point.get());
    if (tcp == nullptr || tcp->closed()) return;
    NEMBRO_LOG(kNembroLogError, "NembroScan: the data connection holds an unknown rest of the job; ending it");
    IIOP_Transport::disconnect_listening_point(tcp->host(), tcp->port());
}

// A job ticket names the connection its pages are to come on. When the scan
// interface's connection has died or was ended (a failed call, a broken
// page), one harmless call first binds the interface to a new one, so that
// the ticket names a live connection rather than one the device no longer
// has.
void NembroScan::BindLiveConnection()
{
    if (pd_io_type != kIoTypeNetwork) return;
    const IIOP_Transport::ListeningPoint* tcp = IIOP_Transport::ListeningPoint::_narrow(interfaces_.bound_listen_point());
    if (tcp != nullptr && tcp->closed() == 0) return;
    ScanStatus status;
    interfaces_.GetStatus(status, pd_ev);
    if (pd_ev.exception()) pd_ev.check_exception();  // SubmitJob then reports the connection's state
}
