// The transparent-media adapter: its capability records, its templates and
// media, the lamp and readiness answers (the device runs the lamp itself),
// and template detection. A failed read of the adapter logs its final code
// after the mapping.
#include "diag/record_dumps.h"
#include "driver/capability_read.h"
#include "driver/connected_session.h"
#include "driver/driver_log_levels.h"
#include "driver/map_orb_to_movra_error.h"
#include "driver/scanner.h"
#include "driver/scanner_method_traces.h"

namespace t = scanner_traces;

namespace {

// Media numbers as the host passes them in wMedia. GetMediaCapabilities takes no others, and turns
// these two into separate indexes for the client and for the session's records.
constexpr WORD kMediaPositive = 2;
constexpr WORD kMediaNegative = 3;

// What the device's orientation answer says is on the glass.
struct OrientationAnswer {
    // Signed, because the device reports templates as positive numbers and failures as negative
    // ones.
    int32_t orientation;
    // Handed to the method frame together with `result`, so a row must keep the two in step: 0
    // goes with S_OK, a TERR_ code with E_FAIL.
    DWORD code;
    HRESULT result;
    // The trailing underscore is needed because `template` is a C++ keyword. The type is int, not
    // the host's WORD, so that -1 can mark a row without a template.
    int template_;  // written to the host for a template; -1 for none
};
// The device counts templates from 1 and the host from 0, so orientation 2 is written to the host
// as template 1. A new orientation needs just a new row, since TemplateDetect acts on the row
// alone.
constexpr OrientationAnswer kOrientationAnswers[] = {
    {1, 0, S_OK, 0},                               // film template
    {2, 0, S_OK, 1},                               // slide template
    {-1, TERR_BACKING_NOT_REMOVED, E_FAIL, -1},    // backing still on the lid
    {-2, TERR_TEMPLATE, E_FAIL, -1},               // wrong or missing template
    {-3, TERR_UNPLUGGED, E_FAIL, -1},              // adapter unplugged
};
// Kept out of the table, so its orientation of 0 is never compared with the device's answer. An
// orientation of 0, 3 or -4 matches no row and ends here as a communication failure.
constexpr OrientationAnswer kUnknownOrientation = {0, TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL, -1};

// The reference stays valid after the return, because both the table rows and the fallback are
// constants at namespace scope.
const OrientationAnswer& AnswerOf(int32_t orientation)
{
    for (const OrientationAnswer& answer : kOrientationAnswers)
        if (answer.orientation == orientation) return answer;
    return kUnknownOrientation;
}

// The adapter's methods that read its records.
constexpr CapabilityMethod kQPXRead = {t::GetQPXCapabilities, "GetQPXCapabilities", true};
constexpr CapabilityMethod kQPX3Read = {t::GetQPX3Capabilities, "GetQPX3Capabilities", true};
constexpr CapabilityMethod kTemplateRead = {t::GetTemplateCapabilities, "GetTemplateCapabilities", true};
constexpr CapabilityMethod kMediaRead = {t::GetMediaCapabilities, "GetMediaCapabilities", true};
// Used when TemplateDetect itself has to read the adapter record: a failure of that read is then
// reported with TemplateDetect's name and trace, not with those of GetQPX3Capabilities.
constexpr CapabilityMethod kTemplateRecheck = {t::TemplateDetect, "TemplateDetect", true};

// The adapter record as a device with MaskADF 1 is to be seen: hardware
// infrared and the S3L colour mode.
void MaskQPXCapabilities(CLog& log, QPX_CAPABILITIES* caps)
{
    // Dumped before any bit is changed, so that the log keeps the record as the device gave it;
    // the dump after the forced bits shows the difference.
    DumpQPXCapabilities(&log, caps, kRecordDumpLevel);
    log.Print(kProgressLevel, "GetQPXCapabilities: from device dwScanOptionsSupported %d dwScanModesSupported %d",
              static_cast<int>(caps->dwScanOptionsSupported), static_cast<int>(caps->dwScanModesSupported));
    // The bits are added with OR, so whatever else the device declared stays in the record.
    caps->dwScanOptionsSupported |= IR;
    caps->dwScanModesSupported |= T_COLOR_S3L;
    log.Print(kProgressLevel,
              "GetQPXCapabilities: Forced device to declare itself HW IR & S3L: dwScanOptionsSupported %d "
              "dwScanModesSupported %d",
              static_cast<int>(caps->dwScanOptionsSupported), static_cast<int>(caps->dwScanModesSupported));
    DumpQPXCapabilities(&log, caps, kRecordDumpLevel);
    log.Print(kProgressLevel, "GetScannerCapabilities: from device dwScanModesSupported %d",
              static_cast<int>(caps->dwScanModesSupported));
    caps->dwScanModesSupported |= T_COLOR_S3L;
    log.Print(kProgressLevel, "GetScannerCapabilities: Forced device to declare itself HW SL3: dwScanModesSupported %d",
              static_cast<int>(caps->dwScanModesSupported));
}

}  // namespace

HRESULT CScanner::GetQPXCapabilities(DWORD hSession, QPX_CAPABILITIES* pQPXCapabilities, DWORD* pdwErrorCode)
{
    return ReadCapabilityRecord(*m_pLog, kQPXRead, hSession, pQPXCapabilities, pdwErrorCode,
                                &NembroScan::GetQPXCapabilities, [&](SessionState& state) {
                                    // Must come before the copy into the session. The mask edits
                                    // the host's record in place, and the copy then carries the
                                    // same forced bits, so host and session agree.
                                    if (state.Settings.m_wMaskADF == 1) MaskQPXCapabilities(*m_pLog, pQPXCapabilities);
                                    state.QPXCaps = *pQPXCapabilities;
                                    m_pLog->PrintString(kProgressLevel, "GetQPXCapabilities: called");
                                    DumpQPXCapabilities(m_pLog.get(), pQPXCapabilities, kRecordDumpLevel);
                                });
}

// The answer is a fixed 1 and the device is not asked, but the host still needs a locked session.
// When a check fails, the method returns before *pbIsReady is written.
HRESULT CScanner::QPXIsReady(DWORD hSession, BYTE* pbIsReady, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::QPXIsReady, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pbIsReady}) || !frame.FindLockedSession()) return frame.Result();
    *pbIsReady = 1;
    m_pLog->Print(kProgressLevel, "QPXIsReady: called: Ready: %d", 1);
    return frame.Result();
}

// Sends nothing to the device and records nothing in the session; what the host learns from the
// call is whether its arguments and its locked session pass the checks.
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

// Neither lamp method keeps any state, so the answer is 1 even directly after QPXLampOff.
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
    return ReadCapabilityRecord(*m_pLog, kQPX3Read, hSession, pQPX3Caps, pdwErrorCode, &NembroScan::GetQPX3Capabilities,
                                [&](SessionState& state) {
                                    // TemplateDetect reads byCanDetectTemplate from this copy.
                                    // Once a record with that flag set is kept, detection goes
                                    // straight to the orientation without asking for the record
                                    // again.
                                    state.QPX3Caps = *pQPX3Caps;
                                    DumpQPX3Capabilities(m_pLog.get(), pQPX3Caps, kRecordDumpLevel);
                                });
}

HRESULT CScanner::GetTemplateCapabilities(DWORD hSession, WORD wTemplate, TEMPLATE_CAPABILITIES* pTemplateCaps,
                                          DWORD* pdwErrorCode)
{
    // A lambda stands where the other adapter records pass a member function, because this client
    // call also needs the template number.
    const auto read = [wTemplate](NembroScan& client, TEMPLATE_CAPABILITIES* caps) {
        return client.GetQPX3HODCapabilities(caps, wTemplate);
    };
    const auto keep = [&](SessionState& state) {
        // The index is not checked at this point. It relies on the range test passed as the last
        // argument below, which must stay in step with the size of this array.
        state.TemplateCaps[wTemplate] = *pTemplateCaps;
        m_pLog->Print(kProgressLevel, "Template #: %d", static_cast<int>(wTemplate));
        DumpTemplateCapabilities(m_pLog.get(), pTemplateCaps, kRecordDumpLevel);
    };
    return ReadCapabilityRecord(*m_pLog, kTemplateRead, hSession, pTemplateCaps, pdwErrorCode, read, keep,
                                wTemplate < kTemplateCount);
}

HRESULT CScanner::GetMediaCapabilities(DWORD hSession, WORD wMedia, MEDIA_CAPABILITIES* pMediaCaps,
                                       DWORD* pdwErrorCode)
{
    // Any number other than 2 makes this false, so 7 would pass for negative media; the test at
    // the end of the method, true for 2 and 3 alone, tells them apart.
    const bool positive = wMedia == kMediaPositive;
    const auto read = [&](NembroScan& client, MEDIA_CAPABILITIES* caps) {
        m_pLog->Print(kProgressLevel, "Requested media: %s", positive ? "POSITIVE" : "NEGATIVE");
        // The client keeps film first and slides second.
        return client.GetQPX3MediaCapabilities(caps, positive ? 1 : 0);
    };
    const auto keep = [&](SessionState& state) {
        // The session's order is the reverse of the client's: positive media is read from the
        // client with 1 and kept here at 0, negative is read with 0 and kept at 1.
        MEDIA_CAPABILITIES& copy = state.MediaCaps[positive ? 0 : 1];
        copy = *pMediaCaps;
        if (state.Settings.m_wMaskADF == 1) {
            DumpMediaCapabilities(m_pLog.get(), pMediaCaps, kRecordDumpLevel);
            m_pLog->Print(kProgressLevel, "GetMediaCapabilities: from device dwScanOptionsSupported %d",
                          static_cast<int>(copy.dwScanOptionsSupported));
            copy.dwScanOptionsSupported |= IR;
            m_pLog->Print(kProgressLevel,
                          "GetMediaCapabilities: Forced device to declare itself HW IR: dwScanOptionsSupported %d",
                          static_cast<int>(copy.dwScanOptionsSupported));
        }
        DumpMediaCapabilities(m_pLog.get(), pMediaCaps, kRecordDumpLevel);
    };
    return ReadCapabilityRecord(*m_pLog, kMediaRead, hSession, pMediaCaps, pdwErrorCode, read, keep,
                                positive || wMedia == kMediaNegative);
}

HRESULT CScanner::TemplateDetect(DWORD hSession, WORD* pwTemplate, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::TemplateDetect, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pwTemplate})) return frame.Result();
    // A locked session is not enough here, unlike for the lamp methods: the scan job client is
    // dereferenced just below, so the session must have one.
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
            MapFailedRead(*m_pLog, frame, kTemplateRecheck, status, pdwErrorCode);
            return frame.Result();
        }
        // The fresh record decides for this call alone. As it is not stored, the next call asks
        // the device again until GetQPX3Capabilities has kept a record with the flag set.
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
        // For a failure row the host's *pwTemplate is left as it was, and the log line below then
        // shows that old value.
        if (answer.template_ >= 0) *pwTemplate = static_cast<WORD>(answer.template_);
        // Also used for success: orientation 1 passes code 0 and S_OK, while -2 passes
        // TERR_TEMPLATE and E_FAIL. It comes before the log line, which reads *pdwErrorCode.
        frame.Fail(answer.code, answer.result);
        m_pLog->Print(kProgressLevel, "TemplateDetect:Detected Template #: %d pdwErrorCode %d ", static_cast<int>(*pwTemplate),
                      static_cast<int>(*pdwErrorCode));
        return frame.Result();
    }

    // Reached when the orientation call itself failed, as opposed to answering with a negative
    // orientation. This code serves the first Fail and the general status line; the mapping
    // afterwards starts from the client's status, not from this code.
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
