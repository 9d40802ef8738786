// Reserving a network device for one user, and the user-ready-to-scan state.
// A network device keeps both itself; for any other device the session keeps
// a software state in their place.
#include "driver/connected_session.h"
#include "driver/driver_log_levels.h"
#include "driver/scanner.h"
#include "driver/scanner_method_traces.h"

namespace t = scanner_traces;

namespace {

bool IsNetworked(const SessionState& state) { return state.dwIOType == kIoTypeNetwork; }

bool IsUrsState(URS_STATE state) { return state >= T_URS_DEFAULT && state <= T_URS_START; }

}  // namespace

HRESULT CScanner::JobReserveHW(DWORD hSession, DWORD, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::JobReserveHW, hSession, pdwErrorCode);
    if (!frame.CheckPointers()) return frame.Result();
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    m_pLog->PrintString(kProgressLevel, "JobReserveHW: entry");
    SessionState& state = session->State;
    if (!IsNetworked(state)) {
        state.m_URS_SW_semaphore = T_URS_START;
        m_pLog->Print(kProgressLevel, "JobReserveHW: non-network, no-op lock parser, urs semaphore = %d (Start)",
                      static_cast<int>(T_URS_START));
        return frame.Result();
    }
    // The device reserves itself with its own fixed time-out.
    const nembro_status status = state.pNembroScan->Reserve();
    if (status == SCAN_STATUS_INVALID_STATE) {
        m_pLog->PrintString(kErrorLevel, "JobReserveHW: Scanner resources are busy");
        frame.Fail(TERR_RESERVE_BUSY, E_FAIL);
    } else if (status == NEMBRO_COMM_FAILURE) {
        m_pLog->PrintString(kErrorLevel, "JobReserveHW: Communication Error");
        frame.Fail(TERR_RESERVE_FAILED, E_FAIL);
    } else if (status != NEMBRO_SUCCESS) {
        m_pLog->PrintString(kErrorLevel, "JobReserveHW: Failure");
        frame.MapFailure(status, "JobReserveHW", TERR_UNKNOWN, E_FAIL, kProgressLevel);
    }
    m_pLog->PrintString(kLifetimeLevel, "JobReserveHW: Exiting");
    return frame.Result();
}

HRESULT CScanner::JobReleaseHW(DWORD hSession, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::JobReleaseHW, hSession, pdwErrorCode);
    if (!frame.CheckPointers()) return frame.Result();
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    m_pLog->PrintString(kProgressLevel, "JobReleaseHW: entry");
    SessionState& state = session->State;
    if (!IsNetworked(state)) {
        state.m_URS_SW_semaphore = T_URS_DEFAULT;
        m_pLog->Print(kProgressLevel, "JobReleaseHW: non-network, no-op release parser, m_URS_SW_semaphore %d",
                      static_cast<int>(T_URS_DEFAULT));
        return frame.Result();
    }
    // A busy device and a refused parameter are told through the code alone.
    const nembro_status status = state.pNembroScan->Unreserve();
    if (status == SCAN_STATUS_INVALID_STATE) {
        m_pLog->PrintString(kErrorLevel, "JobReleaseHW: Scanner resources are busy - potential device problem ");
        frame.Fail(TERR_RESERVE_BUSY, S_OK);
    } else if (status == SCAN_STATUS_INVALID_PARAMETER) {
        m_pLog->PrintString(kErrorLevel, "JobReleaseHW: Invalid Parameter");
        frame.Fail(TERR_INVALID_PARAMETER, S_OK);
    } else if (status == NEMBRO_COMM_FAILURE) {
        m_pLog->PrintString(kErrorLevel, "JobReleaseHW: Communication Error");
        frame.Fail(TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL);
    } else if (status != NEMBRO_SUCCESS) {
        m_pLog->PrintString(kErrorLevel, "JobReleaseHW: Failure");
        frame.MapFailure(status, "JobReleaseHW", TERR_UNKNOWN, E_FAIL, kProgressLevel);
    }
    m_pLog->PrintString(kLifetimeLevel, "JobReleaseHW");
    return frame.Result();
}

HRESULT CScanner::GetUserReadyToScanState(DWORD hSession, URS_STATE* pbyState, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::GetUserReadyToScanState, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pbyState})) return frame.Result();
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    SessionState& state = session->State;
    if (!IsNetworked(state)) {
        *pbyState = static_cast<URS_STATE>(state.m_URS_SW_semaphore);
        m_pLog->Print(kProgressLevel, "GetUserReadyToScanState: non-network,URS %d (1=Idle,2=wait,3=start)",
                      static_cast<int>(*pbyState));
        return frame.Result();
    }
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
    if (!IsUrsState(byState)) {
        m_pLog->Print(kErrorLevel, "SetUserReadyToScanState: invalid URS set state %d (1=Idle,2=wait,3=start)",
                      static_cast<int>(byState));
        return frame.Fail(0, E_FAIL);
    }
    SessionState& state = session->State;
    if (!IsNetworked(state)) {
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
    m_pLog->Print(kLifetimeLevel, "SetUserReadyToScanState: urs state %d pSessionState->m_URS_SW_semaphore %d",
                  static_cast<int>(byState), static_cast<int>(state.m_URS_SW_semaphore));
    m_pLog->Print(kProgressLevel,
                  "SetUserReadyToScanState: urs state %d pSessionState->m_URS_SW_semaphore %d (1=Idle,2=wait,3=start)",
                  static_cast<int>(byState), static_cast<int>(state.m_URS_SW_semaphore));
    return frame.Result();
}
