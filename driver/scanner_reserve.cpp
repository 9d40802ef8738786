// Reserving a network device for one user, and the user-ready-to-scan state.
// A network device keeps both itself; for any other device the session keeps
// a software state in their place.
#include <algorithm>
#include <span>

#include "driver/connected_session.h"
#include "driver/driver_log_levels.h"
#include "driver/scanner.h"
#include "driver/scanner_method_traces.h"

namespace t = scanner_traces;

namespace {

// Picks who holds the state: true sends the methods below to the device, false makes them use
// m_URS_SW_semaphore in the session.
bool IsNetworked(const SessionState& state) { return state.dwIOType == kIoTypeNetwork; }

// Both ends are included, so the test relies on the URS_STATE values lying without gaps between
// T_URS_DEFAULT and T_URS_START. A host can pass any number as the enum, hence a test by range.
bool IsUrsState(URS_STATE state) { return state >= T_URS_DEFAULT && state <= T_URS_START; }

// A device's answer that a reservation method names: its line, and the code
// and HRESULT it gives. Any other failure is the method's "Failure", mapped.
struct ReservationAnswer {
    nembro_status status;
    const char* line;
    // Reported even where `result` is S_OK, so a caller that looks only at the HRESULT misses such
    // an answer.
    DWORD code;
    HRESULT result;
};

// Reserving and releasing: the device's call, the answers it names, and the
// software state that a device which is not networked keeps in its place.
struct ReservationStep {
    MethodTrace trace;
    const char* method;
    // A member pointer, so that one routine can run both steps; the call must take no arguments
    // and return a nembro_status.
    nembro_status (NembroScan::*ask)();
    // Only refers to its array, which must therefore outlive the step; the tables below have
    // static storage.
    std::span<const ReservationAnswer> answers;
    URS_STATE softwareState;
    // Used as a format with one int argument, so it must hold exactly one %d. `exitLine` is
    // printed as plain text and takes none.
    const char* softwareLine;  // with the software state
    const char* exitLine;
};

// The HRESULT is the same for both, so the code alone tells a busy device from a broken
// connection. A status missing here falls to MapFailure with TERR_UNKNOWN.
constexpr ReservationAnswer kReserveAnswers[] = {
    {SCAN_STATUS_INVALID_STATE, "JobReserveHW: Scanner resources are busy", TERR_RESERVE_BUSY, E_FAIL},
    {NEMBRO_COMM_FAILURE, "JobReserveHW: Communication Error", TERR_RESERVE_FAILED, E_FAIL},
};

// A busy device and a refused parameter are told through the code alone.
constexpr ReservationAnswer kReleaseAnswers[] = {
    {SCAN_STATUS_INVALID_STATE, "JobReleaseHW: Scanner resources are busy - potential device problem ",
     TERR_RESERVE_BUSY, S_OK},
    {SCAN_STATUS_INVALID_PARAMETER, "JobReleaseHW: Invalid Parameter", TERR_INVALID_PARAMETER, S_OK},
    {NEMBRO_COMM_FAILURE, "JobReleaseHW: Communication Error", TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL},
};

// The device reserves itself with its own fixed time-out, so the host's
// time-out has no use.
constexpr ReservationStep kReserve = {
    .trace = t::JobReserveHW,
    .method = "JobReserveHW",
    .ask = &NembroScan::Reserve,
    .answers = kReserveAnswers,
    .softwareState = T_URS_START,
    .softwareLine = "JobReserveHW: non-network, no-op lock parser, urs semaphore = %d (Start)",
    .exitLine = "JobReserveHW: Exiting",
};

// Mirrors kReserve: without a network the semaphore goes back from T_URS_START to T_URS_DEFAULT.
// The same SCAN_STATUS_INVALID_STATE that fails a reservation with E_FAIL gives S_OK here, with
// TERR_RESERVE_BUSY as the code.
constexpr ReservationStep kRelease = {
    .trace = t::JobReleaseHW,
    .method = "JobReleaseHW",
    .ask = &NembroScan::Unreserve,
    .answers = kReleaseAnswers,
    .softwareState = T_URS_DEFAULT,
    .softwareLine = "JobReleaseHW: non-network, no-op release parser, m_URS_SW_semaphore %d",
    .exitLine = "JobReleaseHW",
};

// Does the whole work of JobReserveHW and JobReleaseHW; what differs between them lies in `step`.
// The order is fixed: pointers, session, software state or device call, then the translation of a
// failed status.
HRESULT RunReservationStep(CLog& log, const ReservationStep& step, DWORD hSession, DWORD* pdwErrorCode)
{
    MethodFrame frame(log, step.trace, hSession, pdwErrorCode);
    if (!frame.CheckPointers()) return frame.Result();
    // Comes before the I/O type is tested, so a device that is not networked needs a session from
    // this lookup too. The local must live until the return, since `state` refers into it.
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    log.Print(kProgressLevel, "%s: entry", step.method);
    SessionState& state = session->State;
    if (!IsNetworked(state)) {
        state.m_URS_SW_semaphore = step.softwareState;
        log.Print(kProgressLevel, step.softwareLine, static_cast<int>(step.softwareState));
        return frame.Result();
    }
    // `ask` is a pointer to a member of NembroScan, so it needs the raw pointer from get():
    // unique_ptr has no ->* operator.
    const nembro_status status = (state.pNembroScan.get()->*step.ask)();
    if (status != NEMBRO_SUCCESS) {
        // Searches by the status field, and the first match wins, so a status should stand only
        // once in a table. For example, NEMBRO_COMM_FAILURE on a reservation finds the second row
        // and gives TERR_RESERVE_FAILED with E_FAIL.
        const auto named = std::ranges::find(step.answers, status, &ReservationAnswer::status);
        if (named != step.answers.end()) {
            log.PrintString(kErrorLevel, named->line);
            frame.Fail(named->code, named->result);
        } else {
            log.Print(kErrorLevel, "%s: Failure", step.method);
            frame.MapFailure(status, step.method, TERR_UNKNOWN, E_FAIL, kProgressLevel);
        }
    }
    // Reached after success and failure alike; the software path has returned earlier and prints
    // no exit line.
    log.PrintString(kLifetimeLevel, step.exitLine);
    return frame.Result();
}

}  // namespace

HRESULT CScanner::JobReserveHW(DWORD hSession, DWORD, DWORD* pdwErrorCode)
{
    return RunReservationStep(*m_pLog, kReserve, hSession, pdwErrorCode);
}

HRESULT CScanner::JobReleaseHW(DWORD hSession, DWORD* pdwErrorCode)
{
    return RunReservationStep(*m_pLog, kRelease, hSession, pdwErrorCode);
}

// Writes `*pbyState` only once a state is known; on a failed lookup or device call the host's
// value is left as it was.
HRESULT CScanner::GetUserReadyToScanState(DWORD hSession, URS_STATE* pbyState, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::GetUserReadyToScanState, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pbyState})) return frame.Result();
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    SessionState& state = session->State;
    // The software value is whatever JobReserveHW, JobReleaseHW or SetUserReadyToScanState stored
    // last. After a reservation it reads T_URS_START, with no user action needed.
    if (!IsNetworked(state)) {
        *pbyState = static_cast<URS_STATE>(state.m_URS_SW_semaphore);
        m_pLog->Print(kProgressLevel, "GetUserReadyToScanState: non-network,URS %d (1=Idle,2=wait,3=start)",
                      static_cast<int>(*pbyState));
        return frame.Result();
    }
    // The device call fills a uint32_t, not a URS_STATE, so the answer lands here first and is
    // cast after the status is known to be good. Its range is not tested.
    uint32_t urs = 0;
    const nembro_status status = state.pNembroScan->GetUserReadyToScanState(&urs);
    if (status != NEMBRO_SUCCESS) {
        m_pLog->PrintString(kErrorLevel, " GetUserReadyToScanState: Comm error");
        frame.MapFailure(status, "GetUserReadyToScanState", TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL, kProgressLevel);
        return frame.Result();
    }
    *pbyState = static_cast<URS_STATE>(urs);
    m_pLog->Print(kProgressLevel, "GetUserReadyToScanState: URS %d (1=Idle,2=wait,3=start)", static_cast<int>(urs));
    m_pLog->Print(kLifetimeLevel, "GetUserReadyToScanState: urs state %d (1=Idle,2=wait,3=start)",
                  static_cast<int>(urs));
    return frame.Result();
}

HRESULT CScanner::SetUserReadyToScanState(DWORD hSession, URS_STATE byState, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::SetUserReadyToScanState, hSession, pdwErrorCode);
    if (!frame.CheckPointers()) return frame.Result();
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    // Tested before the two paths part, so neither the semaphore nor the device receives a value
    // out of range. An unknown session is reported ahead of a bad state.
    if (!IsUrsState(byState)) {
        m_pLog->Print(kErrorLevel, "SetUserReadyToScanState: invalid URS set state %d (1=Idle,2=wait,3=start)",
                      static_cast<int>(byState));
        // The error code stays 0 here: the host learns of the refusal from E_FAIL alone.
        return frame.Fail(0, E_FAIL);
    }
    SessionState& state = session->State;
    if (!IsNetworked(state)) {
        // GetUserReadyToScanState hands this value back until the next set, reserve or release.
        state.m_URS_SW_semaphore = static_cast<DWORD>(byState);
        m_pLog->Print(kProgressLevel, "SetUserReadyToScanState: non-network, URS %d (1=Idle,2=wait,3=start)",
                      static_cast<int>(byState));
        return frame.Result();
    }
    const nembro_status status = state.pNembroScan->SetUserReadyToScanState(static_cast<uint32_t>(byState));
    if (status != NEMBRO_SUCCESS) {
        m_pLog->PrintString(kErrorLevel, " SetUserReadyToScanState: Comm error");
        frame.MapFailure(status, "SetUserReadyToScanState", TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL, kProgressLevel);
        return frame.Result();
    }
    // On this path the semaphore is printed but never written, so it can differ from the state
    // just sent to the device.
    m_pLog->Print(kLifetimeLevel, "SetUserReadyToScanState: urs state %d pSessionState->m_URS_SW_semaphore %d",
                  static_cast<int>(byState), static_cast<int>(state.m_URS_SW_semaphore));
    m_pLog->Print(kProgressLevel,
                  "SetUserReadyToScanState: urs state %d pSessionState->m_URS_SW_semaphore %d (1=Idle,2=wait,3=start)",
                  static_cast<int>(byState), static_cast<int>(state.m_URS_SW_semaphore));
    return frame.Result();
}
