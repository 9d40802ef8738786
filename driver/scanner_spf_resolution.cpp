// The device's SPF file, passed through unread, and the resolution records.
// The file holds enciphered device data: only its length is ever logged.
#include "driver/connected_session.h"
#include "driver/driver_log_levels.h"
#include "driver/map_orb_to_movra_error.h"
#include "driver/scanner.h"
#include "driver/scanner_method_traces.h"

namespace t = scanner_traces;

namespace {

// The upper bound that GetResCapabilities tests against; it holds only while this method has the
// highest number of the scan methods.
constexpr WORD kLastScanMethod = SCAN_METHOD_QPX_NEGATIVE;

}  // namespace

// Clears the host's record before the session is looked up, so a call that finds no session still
// leaves zeros rather than old data. The size it returns is what a host can pass to GetSPFData.
HRESULT CScanner::GetSPFCapabilities(DWORD hSession, SPF_CAPABILITIES* pSPFcaps, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::GetSPFCapabilities, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pSPFcaps})) return frame.Result();
    *pSPFcaps = {};
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    const nembro_status status = session->State.pNembroScan->GetSPFCapabilities(pSPFcaps);
    // A device without the file is an expected answer, so it gets its own fixed code and skips the
    // status mapping that other failures go through.
    if (status == SCAN_STATUS_NOT_SUPPORTED) {
        frame.Fail(TERR_SPF_NOT_SUPPORTED, E_FAIL);
        m_pLog->PrintString(kProgressLevel, "GetSPFCapabilities: SPF file TERR_SPF_NOT_SUPPORTED");
    } else if (status != NEMBRO_SUCCESS) {
        m_pLog->PrintString(kDetailLevel, "GetSPFCapabilities: SPF file TERR_SCANNER_COMMUNICATION_FAILED");
        frame.MapFailure(status, "GetSPFCapabilities", TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL, kProgressLevel);
    }
    // Runs after a failed read too: the session's copy is then replaced by what the call left in
    // the record, which started as zeros.
    session->State.SPFCaps = *pSPFcaps;
    m_pLog->Print(kLifetimeLevel, "GetSPFCapabilities: SPF file Size %d, encrypted %d",
                  static_cast<int>(pSPFcaps->dwSPFsize), static_cast<int>(pSPFcaps->byEncrypted));
    return frame.Result();
}

// `pbySPFdata` must have room for `dwSize` bytes. The pointer is checked even when the size is 0,
// and nothing is kept in the session.
HRESULT CScanner::GetSPFData(DWORD hSession, DWORD dwSize, BYTE* pbySPFdata, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::GetSPFData, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pbySPFdata})) return frame.Result();
    m_pLog->Print(kLifetimeLevel, "GetSPFData: SPF file Size %d", static_cast<int>(dwSize));
    m_pLog->Print(kProgressLevel, "GetSPFData: SPF file Size %d", static_cast<int>(dwSize));
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    // A size of 0 never reaches the device and counts as not supported. A host that passes on a
    // dwSPFsize of 0 from GetSPFCapabilities thus gets TERR_SPF_NOT_SUPPORTED with E_FAIL.
    const nembro_status status =
        dwSize == 0 ? SCAN_STATUS_NOT_SUPPORTED : session->State.pNembroScan->GetSPFData(dwSize, pbySPFdata);
    if (status == SCAN_STATUS_NOT_SUPPORTED) {
        frame.Fail(TERR_SPF_NOT_SUPPORTED, E_FAIL);
        m_pLog->Print(kProgressLevel, "GetSPFData: SPF file TERR_SPF_NOT_SUPPORTED dwSize %d", static_cast<int>(dwSize));
    } else if (status != NEMBRO_SUCCESS) {
        m_pLog->PrintString(kDetailLevel, "GetSPFData: SPF file TERR_SCANNER_COMMUNICATION_FAILED");
        frame.Fail(TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL);
        // Printed before the status is mapped, so it shows the two constants and not what the
        // mapping yields.
        m_pLog->Print(kProgressLevel, "GetSPFData: SPF file General Status: hr %x, dwErrorCode %ld",
                      static_cast<unsigned>(E_FAIL), static_cast<long>(TERR_SCANNER_COMMUNICATION_FAILED));
        frame.Fail(*pdwErrorCode, MapOrbToMovraError(*m_pLog, status, pdwErrorCode));
    }
    m_pLog->Print(kLifetimeLevel, "GetSPFData exit:  SPF file Size %d", static_cast<int>(dwSize));
    return frame.Result();
}

// Fills the host's record straight from the device; unlike GetSPFCapabilities it keeps no copy in
// the session.
HRESULT CScanner::GetResCapabilities(DWORD hSession, WORD wScanMethod, RES_CAPABILITIES* pResCaps, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::GetResCapabilities, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pResCaps})) return frame.Result();
    *pResCaps = {};
    m_pLog->Print(kLifetimeLevel, "GetResCapabilities: wScanMethod %d", static_cast<int>(wScanMethod));
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    // WORD is unsigned, so an upper bound is enough: SCAN_METHOD_QPX_NEGATIVE itself passes and
    // the next number is refused without asking the device. The record has already been zeroed by
    // then.
    if (wScanMethod > kLastScanMethod) return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
    const nembro_status status = session->State.pNembroScan->GetResCapabilities(wScanMethod, pResCaps);
    if (status != NEMBRO_SUCCESS) frame.Fail(*pdwErrorCode, MapOrbToMovraError(*m_pLog, status, pdwErrorCode));
    return frame.Result();
}
