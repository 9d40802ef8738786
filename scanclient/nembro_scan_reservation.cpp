// The device's side of a session around its jobs: the reservation that
// brackets a network device's use, the user-ready attribute, the adapter's
// orientation and the feeder's status. Each is a two-way call, refused while
// a page is open.
#include "scanclient/nembro_scan.h"
#include "scanclient/nembro_scan_log.h"

namespace {

// The reservation time-out the device is asked for, in seconds; the toolkit
// caller's own time-out is not passed on.
constexpr uint32_t kReserveTimeoutSeconds = 30;

// The device's user-ready states as this client sets them.
constexpr uint32_t kUserReadyIdle = 1;
// AskReservation moves the device into this state, and only from idle. ReleaseReservation puts it
// back to idle, so the two calls frame the session.
constexpr uint32_t kUserReadyWait = 2;

// ScanStatus adfState: a document is in the feeder.
constexpr uint32_t kAdfLoaded = 2;

}  // namespace

// A nonzero pd_reservation_id means the client already holds the device, and that case is decided
// first. A repeated Reserve therefore succeeds without a device call, even while a page is open.
// The status is logged whichever way it was reached.
nembro_status NembroScan::Reserve()
{
    const nembro_status status = pd_reservation_id != 0 ? NEMBRO_SUCCESS  // already held: this client's
                                 : RefusedWhilePageOpen("Reserve")  ? SCAN_STATUS_INVALID_STATE
                                                                    : AskReservation();
    NEMBRO_LOG(kNembroLogEntry, " NembroScan::Reserve: nembro_status %x", status);
    return status;
}

// Works in two stages: the reservation itself, then the move of the user-ready attribute from idle
// to wait. A failure in the second stage is returned as an error, but the id is already stored, so
// the reservation still counts as held and Unreserve can give it back.
nembro_status NembroScan::AskReservation()
{
    // The id is kept only when the device reserved: one it sent with a
    // refusal would make every later Reserve report success.
    uint32_t reservationId = 0;
    const uint32_t result = interfaces_.Reserve(reservationId, kReserveTimeoutSeconds, pd_ev);
    const nembro_status status = CallOutcome(result, " NembroScan::Reserve:err: pd_scanner.Reserve %x", [&] {
        NEMBRO_LOG(kNembroLogError, " NembroScan::Reserve:err: NEMBRO_SUCCESS != nembro_status %x", result);
    });
    if (status != NEMBRO_SUCCESS) return status;
    pd_reservation_id = reservationId;
    // The state is read before it is written, so a device in some state other than idle is left as
    // it was found.
    const uint32_t ready = interfaces_.userReadyToScan(pd_ev);
    // The call hands back the attribute's value and no status, so the environment's exception is
    // the one sign of failure and must be looked at before the value is used.
    if (pd_ev.exception()) return RaisedStatus(" NembroScan::Reserve:err: pd_scanner.Reserve %x");
    if (ready == kUserReadyIdle) {
        interfaces_.userReadyToScan(kUserReadyWait, pd_ev);
        if (pd_ev.exception()) return RaisedStatus(" NembroScan::Reserve:err: pd_scanner.userReadyToScan (Wait) %x");
    }
    return NEMBRO_SUCCESS;
}

// With no id held there is nothing to give back, so this succeeds without a device call, and a
// second Unreserve after a successful one does no harm.
nembro_status NembroScan::Unreserve()
{
    const nembro_status status = pd_reservation_id == 0               ? NEMBRO_SUCCESS
                                 : RefusedWhilePageOpen("Unreserve") ? SCAN_STATUS_INVALID_STATE
                                                                     : ReleaseReservation();
    NEMBRO_LOG(kNembroLogEntry, " NembroScan::Unreserve: nembro_status %x", status);
    return status;
}

// If the device refuses, the function returns before the id is cleared, so the reservation still
// counts as held and the caller can try again.
nembro_status NembroScan::ReleaseReservation()
{
    const uint32_t result = interfaces_.Unreserve(pd_reservation_id, pd_ev);
    const nembro_status status = CallOutcome(result, " NembroScan::Unreserve:err: pd_scanner.Unreserve %x", [&] {
        NEMBRO_LOG(kNembroLogError, " NembroScan::Unreserve:err: NEMBRO_SUCCESS != nembro_status %x", result);
    });
    if (status != NEMBRO_SUCCESS) return status;
    interfaces_.userReadyToScan(kUserReadyIdle, pd_ev);
    // Cleared before the exception check because the device has already released the reservation.
    // If a failed write of the idle state left the id in place, the next Reserve would report
    // success without asking the device.
    pd_reservation_id = 0;
    if (pd_ev.exception()) return RaisedStatus(" NembroScan::Unreserve:err: pd_scanner.userReadyToScan (Idle) %x");
    return NEMBRO_SUCCESS;
}

// The state goes to the device as the caller gave it, with no range check here. An exception is
// turned into the returned status, and the closing log line is written in both cases.
nembro_status NembroScan::SetUserReadyToScanState(uint32_t state)
{
    if (RefusedWhilePageOpen("SetUserReadyToScanState")) return SCAN_STATUS_INVALID_STATE;
    nembro_status status = NEMBRO_SUCCESS;
    interfaces_.userReadyToScan(state, pd_ev);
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
    if (RefusedWhilePageOpen("GetUserReadyToScanState")) return SCAN_STATUS_INVALID_STATE;
    const uint32_t ready = interfaces_.userReadyToScan(pd_ev);
    if (pd_ev.exception()) return RaisedStatus(" NembroScan::GetUserReadyToScanState:err: pd_scanner.userReadyToScan %x");
    *state = ready;
    NEMBRO_LOG(kNembroLogEntry, " NembroScan::GetUserReadyToScanState: urs %d", static_cast<int>(*state));
    return NEMBRO_SUCCESS;
}

// The output is zeroed at the start and again on failure, so a nonzero orientation comes back only
// with success. The generation is tested before the open page, so a first-generation device gives
// SCAN_STATUS_NOT_SUPPORTED even during a page.
nembro_status NembroScan::GetTMAOrientation(int32_t* orientation)
{
    *orientation = 0;
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetTMAOrientation: entry pd_scan2 %d", interfaces_.pd_scan2);
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetTMAOrientation: entry pd_scan2 %d TRUE = 1", interfaces_.pd_scan2);
    nembro_status status = SCAN_STATUS_NOT_SUPPORTED;
    if (!interfaces_.SecondGeneration()) {
        NEMBRO_LOG(kNembroLogProgress, " NembroScan:GetTMAOrientation:  not supported; pd_scan2 %d",
                   interfaces_.pd_scan2);
    } else if (RefusedWhilePageOpen("GetTMAOrientation")) {
        return SCAN_STATUS_INVALID_STATE;
    } else {
        status = DeviceStatus(interfaces_.pd_scanner2.QueryTMAOrientation(pd_reservation_id, *orientation, pd_ev));
        // An exception outranks the status the call returned, so the value just stored is replaced
        // by the exception's code.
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
    if (RefusedWhilePageOpen("IsADFReady")) return SCAN_STATUS_INVALID_STATE;
    ScanStatus scanStatus;
    const uint32_t result = interfaces_.GetStatus(scanStatus, pd_ev);
    if (pd_ev.exception()) return RaisedStatus(" NembroScan:IsADFReady:err: CheckAndGetCapabilities %x");
    if (result == NEMBRO_SUCCESS && scanStatus.adfState() == kAdfLoaded) *loaded = 1;
    if (result != NEMBRO_SUCCESS) NEMBRO_LOG(kNembroLogError, "NembroScan:IsADFReady: returnValue != NEMBRO_SUCCESS %d",
                                            static_cast<int>(result));
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:IsADFReady: exit ADFLoaded %d", *loaded);
    return DeviceStatus(result);
}
