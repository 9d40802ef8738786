// The transparent-media adapter: its capability records, its templates and
// media, the lamp and readiness answers (the device runs the lamp itself),
// template detection, and the adapter support query that the hardware
// properties and the registry write-back share.
#include "diag/record_dumps.h"
#include "driver/connected_session.h"
#include "driver/driver_log_levels.h"
#include "driver/map_orb_to_movra_error.h"
#include "driver/scanner.h"
#include "driver/scanner_method_traces.h"

namespace t = scanner_traces;

namespace {

constexpr WORD kMediaPositive = 2;
constexpr WORD kMediaNegative = 3;

// What the device's orientation answer says is on the glass.
struct OrientationAnswer {
    int32_t orientation;
    DWORD code;
    HRESULT result;
    int template_;  // written to the host for a template; -1 for none
};
constexpr OrientationAnswer kOrientationAnswers[] = {
    {1, 0, S_OK, 0},                               // film template
    {2, 0, S_OK, 1},                               // slide template
    {-1, TERR_BACKING_NOT_REMOVED, E_FAIL, -1},    // backing still on the lid
    {-2, TERR_TEMPLATE, E_FAIL, -1},               // wrong or missing template
    {-3, TERR_UNPLUGGED, E_FAIL, -1},              // adapter unplugged
};
constexpr OrientationAnswer kUnknownOrientation = {0, TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL, -1};

const OrientationAnswer& AnswerOf(int32_t orientation)
{
    for (const OrientationAnswer& answer : kOrientationAnswers)
        if (answer.orientation == orientation) return answer;
    return kUnknownOrientation;
}

// A failed capability read: the "General Status" line, the mapping, then
// the final code.
void FailedRead(CLog& log, MethodFrame& frame, nembro_status status, const char* method, DWORD* pdwErrorCode)
{
    frame.MapFailure(status, method, TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL, kErrorLevel);
    log.Print(kProgressLevel, "%s: Problem pdwErrorCode: %d", method, static_cast<int>(*pdwErrorCode));
}

}  // namespace

HRESULT CScanner::GetQPXCapabilities(DWORD hSession, QPX_CAPABILITIES* pQPXCapabilities, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::GetQPXCapabilities, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pQPXCapabilities})) return frame.Result();
    *pQPXCapabilities = {};
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    SessionState& state = session->State;
    const nembro_status status = state.pNembroScan->GetQPXCapabilities(pQPXCapabilities);
    if (status != NEMBRO_SUCCESS) {
        FailedRead(*m_pLog, frame, status, "GetQPXCapabilities", pdwErrorCode);
        return frame.Result();
    }
    if (state.Settings.m_wMaskADF == 1) {
        DumpQPXCapabilities(m_pLog.get(), pQPXCapabilities, kRecordDumpLevel);
        m_pLog->Print(kProgressLevel, "GetQPXCapabilities: from device dwScanOptionsSupported %d dwScanModesSupported %d",
                      static_cast<int>(pQPXCapabilities->dwScanOptionsSupported),
                      static_cast<int>(pQPXCapabilities->dwScanModesSupported));
        pQPXCapabilities->dwScanOptionsSupported |= IR;
        pQPXCapabilities->dwScanModesSupported |= T_COLOR_S3L;
        m_pLog->Print(kProgressLevel,
                      "GetQPXCapabilities: Forced device to declare itself HW IR & S3L: dwScanOptionsSupported %d "
                      "dwScanModesSupported %d",
                      static_cast<int>(pQPXCapabilities->dwScanOptionsSupported),
                      static_cast<int>(pQPXCapabilities->dwScanModesSupported));
        DumpQPXCapabilities(m_pLog.get(), pQPXCapabilities, kRecordDumpLevel);
        m_pLog->Print(kProgressLevel, "GetScannerCapabilities: from device dwScanModesSupported %d",
                      static_cast<int>(pQPXCapabilities->dwScanModesSupported));
        pQPXCapabilities->dwScanModesSupported |= T_COLOR_S3L;
        m_pLog->Print(kProgressLevel, "GetScannerCapabilities: Forced device to declare itself HW SL3: dwScanModesSupported %d",
                      static_cast<int>(pQPXCapabilities->dwScanModesSupported));
    }
    state.QPXCaps = *pQPXCapabilities;
    m_pLog->PrintString(kProgressLevel, "GetQPXCapabilities: called");
    DumpQPXCapabilities(m_pLog.get(), pQPXCapabilities, kRecordDumpLevel);
    return frame.Result();
}

HRESULT CScanner::QPXIsReady(DWORD hSession, BYTE* pbIsReady, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::QPXIsReady, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pbIsReady}) || !frame.FindLockedSession()) return frame.Result();
    *pbIsReady = 1;
    m_pLog->Print(kProgressLevel, "QPXIsReady: called: Ready: %d", 1);
    return frame.Result();
}

HRESULT CScanner::QPXLampOn(DWORD hSession, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::QPXLampOn, hSession, pdwErrorCode);
    if (!frame.CheckPointers() || !frame.FindLockedSession()) return frame.Result();
    m_pLog->PrintString(kProgressLevel, "QPXLampOn: called");
    return frame.Result();
}

HRESULT CScanner::QPXLampOff(DWORD hSession, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::QPXLampOff, hSession, pdwErrorCode);
    if (!frame.CheckPointers() || !frame.FindLockedSession()) return frame.Result();
    m_pLog->PrintString(kProgressLevel, "QPXLampOff: called");
    return frame.Result();
}

HRESULT CScanner::GetQPXLampStatus(DWORD hSession, BYTE* pbLampOn, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::GetQPXLampStatus, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pbLampOn}) || !frame.FindLockedSession()) return frame.Result();
    *pbLampOn = 1;
    m_pLog->PrintString(kProgressLevel, "GetQPXLampStatus: called *pbLampOn = TRUE");
    return frame.Result();
}

HRESULT CScanner::GetQPX3Capabilities(DWORD hSession, QPX3_CAPABILITIES* pQPX3Caps, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::GetQPX3Capabilities, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pQPX3Caps})) return frame.Result();
    *pQPX3Caps = {};
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    const nembro_status status = session->State.pNembroScan->GetQPX3Capabilities(pQPX3Caps);
    if (status != NEMBRO_SUCCESS) {
        FailedRead(*m_pLog, frame, status, "GetQPX3Capabilities", pdwErrorCode);
        return frame.Result();
    }
    session->State.QPX3Caps = *pQPX3Caps;
    DumpQPX3Capabilities(m_pLog.get(), pQPX3Caps, kRecordDumpLevel);
    return frame.Result();
}

HRESULT CScanner::GetTemplateCapabilities(DWORD hSession, WORD wTemplate, TEMPLATE_CAPABILITIES* pTemplateCaps,
                                          DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::GetTemplateCapabilities, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pTemplateCaps})) return frame.Result();
    *pTemplateCaps = {};
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    if (wTemplate >= kTemplateCount) return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
    const nembro_status status = session->State.pNembroScan->GetQPX3HODCapabilities(pTemplateCaps, wTemplate);
    if (status != NEMBRO_SUCCESS) {
        FailedRead(*m_pLog, frame, status, "GetTemplateCapabilities", pdwErrorCode);
        return frame.Result();
    }
    session->State.TemplateCaps[wTemplate] = *pTemplateCaps;
    m_pLog->Print(kProgressLevel, "Template #: %d", static_cast<int>(wTemplate));
    DumpTemplateCapabilities(m_pLog.get(), pTemplateCaps, kRecordDumpLevel);
    return frame.Result();
}

HRESULT CScanner::GetMediaCapabilities(DWORD hSession, WORD wMedia, MEDIA_CAPABILITIES* pMediaCaps,
                                       DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::GetMediaCapabilities, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pMediaCaps})) return frame.Result();
    *pMediaCaps = {};
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    if (wMedia != kMediaPositive && wMedia != kMediaNegative) return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
    const bool positive = wMedia == kMediaPositive;
    m_pLog->Print(kProgressLevel, "Requested media: %s", positive ? "POSITIVE" : "NEGATIVE");
    // The client keeps film first and slides second.
    const nembro_status status = session->State.pNembroScan->GetQPX3MediaCapabilities(pMediaCaps, positive ? 1 : 0);
    if (status != NEMBRO_SUCCESS) {
        FailedRead(*m_pLog, frame, status, "GetMediaCapabilities", pdwErrorCode);
        return frame.Result();
    }
    SessionState& state = session->State;
    MEDIA_CAPABILITIES& copy = state.MediaCaps[positive ? 0 : 1];
    copy = *pMediaCaps;
    if (state.Settings.m_wMaskADF == 1) {
        DumpMediaCapabilities(m_pLog.get(), pMediaCaps, kRecordDumpLevel);
        m_pLog->Print(kProgressLevel, "GetMediaCapabilities: from device dwScanOptionsSupported %d",
                      static_cast<int>(copy.dwScanOptionsSupported));
        copy.dwScanOptionsSupported |= IR;
        m_pLog->Print(kProgressLevel, "GetMediaCapabilities: Forced device to declare itself HW IR: dwScanOptionsSupported %d",
                      static_cast<int>(copy.dwScanOptionsSupported));
    }
    DumpMediaCapabilities(m_pLog.get(), pMediaCaps, kRecordDumpLevel);
    return frame.Result();
}

HRESULT CScanner::TemplateDetect(DWORD hSession, WORD* pwTemplate, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::TemplateDetect, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pwTemplate})) return frame.Result();
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    SessionState& state = session->State;
    NembroScan& client = *state.pNembroScan;

    // The host may not have asked for the adapter's records yet: ask afresh,
    // without keeping the answer.
    if (!state.QPX3Caps.byCanDetectTemplate) {
        m_pLog->Print(kProgressLevel, "TemplateDetect: pSessionState->QPX3Caps.byCanDetectTemplate false; recheck: %d", 0);
        QPX3_CAPABILITIES fresh{};
        const nembro_status status = client.GetQPX3Capabilities(&fresh);
        if (status != NEMBRO_SUCCESS) {
            FailedRead(*m_pLog, frame, status, "TemplateDetect", pdwErrorCode);
            return frame.Result();
        }
        if (!fresh.byCanDetectTemplate) {
            m_pLog->Print(kProgressLevel, "TemplateDetect: Device does not support HOD : byCanDetectTemplate false: %d",
                          static_cast<int>(state.QPX3Caps.byCanDetectTemplate));
            return frame.Fail(TERR_NOT_IMPLEMENTED, E_NOTIMPL);
        }
    }

    m_pLog->PrintString(kProgressLevel, "TemplateDetect: Calling GetTMAOrientation");
    int32_t orientation = 0;
    const nembro_status status = client.GetTMAOrientation(&orientation);
    if (status == NEMBRO_SUCCESS) {
        m_pLog->Print(kProgressLevel, "TemplateDetect: Calling GetTMAOrientation returned %d", static_cast<int>(orientation));
        const OrientationAnswer& answer = AnswerOf(orientation);
        if (answer.template_ >= 0) *pwTemplate = static_cast<WORD>(answer.template_);
        frame.Fail(answer.code, answer.result);
        m_pLog->Print(kProgressLevel, "TemplateDetect:Detected Template #: %d pdwErrorCode %d ", static_cast<int>(*pwTemplate),
                      static_cast<int>(*pdwErrorCode));
        return frame.Result();
    }

    DWORD code = TERR_SCANNER_COMMUNICATION_FAILED;
    if (status == SCAN_STATUS_INVALID_PARAMETER || status == SCAN_STATUS_NO_RESOURCES) code = TERR_BUSY;
    if (status == SCAN_STATUS_NOT_SUPPORTED) {
        m_pLog->Print(kErrorLevel, "TemplateDetect: Problem This should not occur: pdwErrorCode: %d", static_cast<int>(code));
        code = TERR_INVALID_PARAMETER;
    }
    frame.Fail(code, E_FAIL);
    m_pLog->Print(kErrorLevel, "TemplateDetect: General Status (2): hr %x, dwErrorCode %ld", static_cast<unsigned>(E_FAIL),
                  static_cast<long>(code));
    frame.Fail(*pdwErrorCode, MapOrbToMovraError(*m_pLog, status, pdwErrorCode));
    m_pLog->Print(kProgressLevel, "TemplateDetect: Problem pdwErrorCode: %d", static_cast<int>(*pdwErrorCode));
    return frame.Result();
}

HRESULT CScanner::QPXSupport(DWORD hSession, DWORD* pdwValue, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::QPXSupport, hSession, pdwErrorCode);
    if (!frame.CheckPointers()) return frame.Result();
    *pdwValue = 0;
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    QPX_CAPABILITIES caps{};
    const nembro_status status = session->State.pNembroScan->GetQPXCapabilities(&caps);
    if (status != NEMBRO_SUCCESS) {
        m_pLog->Print(kErrorLevel, "GetHWPropValue QPX Error:  nembro_status %d", static_cast<int>(status));
        return frame.Fail(TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL);
    }
    *pdwValue = caps.byHasQPX;
    m_pLog->Print(kProgressLevel, "GetHWPropValue byHasQPX %d pdwValue %d", static_cast<int>(caps.byHasQPX),
                  static_cast<int>(*pdwValue));
    return frame.Result();
}
