// The device's control panel: its display and its list of scan destinations.
// The driver announces a panel with code page 1252 and the device's number
// of destinations but no value or string it can read or write, so only the
// capabilities and the code page succeed; nothing here reaches the device.
#include <algorithm>
#include <cstring>
#include <vector>

#include "driver/ansi_text.h"
#include "driver/capability_read.h"
#include "driver/connected_session.h"
#include "driver/driver_log_levels.h"
#include "driver/scanner.h"
#include "driver/scanner_method_traces.h"
#include "platform/ansi_code_page.h"

namespace t = scanner_traces;

namespace {

constexpr DWORD kValueFour = 4;
constexpr DWORD kValueDestinationEntry = 8;
constexpr DWORD kSupportedCodePage = 1252;
// Panel texts are read as ANSI text at most this many units long.
constexpr int kMaxPanelTextUnits = 4096;

// `text` in the ANSI code page, the code page's default character standing
// for what it cannot show: the panel's texts name nothing and never reach
// the device. Empty for a text that cannot be converted.
std::string ToAnsi(LPWSTR text)
{
    const int units = lstrlenW(text);
    if (units <= 0 || units > kMaxPanelTextUnits) return {};
    return NarrowedText(text).value_or(NarrowText{}).text;
}

// Whether `variable` shares a bit with the panel's `supported` values or
// strings (`field` names them); the method's line tells when it does not.
bool Supports(CLog& log, const char* method, const char* field, DWORD variable, DWORD supported)
{
    if ((variable & supported) != 0) return true;
    log.Print(kProgressLevel, "%s ControlPanelCaps.%s) == 0 dwVariable %d", method, field, static_cast<int>(variable));
    return false;
}

// The string methods' check: true for the display's first line, the one
// string the panel may have; otherwise the method's line and
// TERR_INVALID_PARAMETER with E_FAIL.
bool IsPanelString(CLog& log, MethodFrame& frame, const char* method, DWORD variable,
                   const CONTROL_PANEL_CAPABILITIES& caps)
{
    if (!Supports(log, method, "dwSupportedStrings", variable, caps.dwSupportedStrings)) {
        frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
        return false;
    }
    if (variable == T_CONTROL_PANEL_STRING_LCD1) return true;
    log.Print(kProgressLevel, "%s T_CONTROL_PANEL_STRING_LCD1 !=  dwVariable %d", method, static_cast<int>(variable));
    frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
    return false;
}

}  // namespace

HRESULT CScanner::GetControlPanelCapabilities(DWORD hSession, CONTROL_PANEL_CAPABILITIES* pCapabilities,
                                              DWORD* pdwErrorCode)
{
    static constexpr CapabilityMethod kRead = {.trace = t::GetControlPanelCapabilities,
                                               .name = "GetControlPanelCapabilities",
                                               .logsFinalCode = false,
                                               .statusTag = "General Status (2)"};
    return ReadCapabilityRecord(*m_pLog, kRead, hSession, pCapabilities, pdwErrorCode,
                                &NembroScan::GetControlPanelCapabilities,
                                [&](SessionState& state) { state.ControlPanelCaps = *pCapabilities; });
}

HRESULT CScanner::GetControlPanelValue(DWORD hSession, DWORD dwVariable, DWORD* pdwValue, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::GetControlPanelValue, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pdwValue})) return frame.Result();
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    const CONTROL_PANEL_CAPABILITIES& caps = session->State.ControlPanelCaps;
    if (!Supports(*m_pLog, "GetControlPanelValue", "dwSupportedValues", dwVariable, caps.dwSupportedValues))
        return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
    if (dwVariable == kValueFour) {
        *pdwValue = 0;
    } else if (dwVariable == kValueDestinationEntry) {
        *pdwValue = 0;
        uint32_t entry = 0;
        const nembro_status status = session->State.pNembroScan->GetDestinationListEntry(&entry);
        if (status != NEMBRO_SUCCESS)
            frame.MapFailure(status, "GetControlPanelValue", TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL,
                             kProgressLevel, "General Status (2)");
        if (entry == 0) {
            m_pLog->PrintString(kProgressLevel, "GetControlPanelValue GetDestinationListEntry should not be 0");
            entry = caps.dwDestinationListEntries;
            m_pLog->Print(kProgressLevel, "GetControlPanelValue DestinationListEntry now %d", static_cast<int>(entry));
        }
        *pdwValue = entry;
    } else {
        return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
    }
    m_pLog->Print(1, "Control Panel: Variable %d set to %d", static_cast<int>(dwVariable), static_cast<int>(*pdwValue));
    return frame.Result();
}

HRESULT CScanner::SetControlPanelValue(DWORD hSession, DWORD dwVariable, DWORD, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::SetControlPanelValue, hSession, pdwErrorCode);
    if (!frame.CheckPointers()) return frame.Result();
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    Supports(*m_pLog, "SetControlPanelValue", "dwSupportedValues", dwVariable,
             session->State.ControlPanelCaps.dwSupportedValues);
    // No panel value can be written.
    return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
}

HRESULT CScanner::SetCodePage(DWORD hSession, DWORD dwValue, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::SetCodePage, hSession, pdwErrorCode);
    // The caller's code stays as it was unless the call is refused.
    if (!pdwErrorCode) {
        frame.CheckPointers();
        return frame.Result();
    }
    if (!FindConnectedSession(frame)) return frame.Result();
    if (dwValue != kSupportedCodePage) return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
    return frame.Result();
}

HRESULT CScanner::GetControlPanelString(DWORD hSession, DWORD dwVariable, LPWSTR* ppszString, DWORD* pdwBytes,
                                        DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::GetControlPanelString, hSession, pdwErrorCode);
    if (!frame.CheckPointers({ppszString, pdwBytes})) return frame.Result();
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    if (!IsPanelString(*m_pLog, frame, "GetControlPanelString", dwVariable, session->State.ControlPanelCaps))
        return frame.Result();
    return frame.Fail(0, E_FAIL);
}

HRESULT CScanner::SetControlPanelString(DWORD hSession, DWORD dwVariable, LPWSTR pszString, DWORD,
                                        DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::SetControlPanelString, hSession, pdwErrorCode);
    if (!frame.CheckPointers()) return frame.Result();
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    const CONTROL_PANEL_CAPABILITIES& caps = session->State.ControlPanelCaps;
    if (!IsPanelString(*m_pLog, frame, "SetControlPanelString", dwVariable, caps)) return frame.Result();
    const size_t room = caps.wMaxStringCharacters[0];
    if (room == 0 || !pszString) return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
    // The text is made ready as the display would take it; nothing sends it.
    std::vector<char> buffer(room + 1, 0);
    const std::string text = ToAnsi(pszString);
    std::memcpy(buffer.data(), text.data(), std::min(text.size(), room));
    return frame.Fail(0, E_FAIL);
}

HRESULT CScanner::SetControlPanelDestinationString(DWORD hSession, DWORD dwIndex, LPWSTR pszString,
                                                   DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::SetControlPanelDestinationString, hSession, pdwErrorCode);
    if (!frame.CheckPointers()) return frame.Result();
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    const CONTROL_PANEL_CAPABILITIES& caps = session->State.ControlPanelCaps;
    if ((caps.dwSupportedValues & kValueDestinationEntry) == 0) {
        m_pLog->PrintWide(kProgressLevel, "SetControlPanelDestinationString not supported dwIndex %d pszString%ws",
                          static_cast<int>(dwIndex), pszString);
        return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
    }
    if (dwIndex >= caps.dwDestinationListEntries) return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
    const size_t length = caps.dwMaxDestinationListEntryLength;
    if (length == 0 || !pszString) return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
    // Blank-padded to the entry's length and terminated; nothing sends it.
    std::vector<char> buffer(length, ' ');
    const std::string text = ToAnsi(pszString);
    std::memcpy(buffer.data(), text.data(), std::min(text.size(), length - 1));
    buffer[length - 1] = 0;
    return frame.Fail(0, E_FAIL);
}
