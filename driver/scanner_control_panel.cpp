// The device's control panel: its display and its list of scan destinations.
// The driver announces a panel with code page 1252 and the device's number
// of destinations but no value or string it can read or write, so only the
// capabilities and the code page succeed; nothing here reaches the device.
#include <algorithm>
#include <cstring>
#include <vector>

#include "driver/ansi_text.h"
#include "driver/connected_session.h"
#include "driver/driver_log_levels.h"
#include "driver/map_orb_to_movra_error.h"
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

// `text` in the ANSI code page; empty for a text that cannot be converted.
std::string ToAnsi(LPWSTR text)
{
    const int units = lstrlenW(text);
    if (units <= 0 || units > kMaxPanelTextUnits) return {};
    return NarrowedText(text).value_or(std::string());
}

}  // namespace

HRESULT CScanner::GetControlPanelCapabilities(DWORD hSession, CONTROL_PANEL_CAPABILITIES* pCapabilities,
                                              DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::GetControlPanelCapabilities, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pCapabilities})) return frame.Result();
    *pCapabilities = {};
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    const nembro_status status = session->State.pNembroScan->GetControlPanelCapabilities(pCapabilities);
    if (status != NEMBRO_SUCCESS) {
        frame.Fail(TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL);
        m_pLog->Print(kErrorLevel, "GetControlPanelCapabilities: General Status (2): hr %x, dwErrorCode %ld",
                      static_cast<unsigned>(E_FAIL), static_cast<long>(TERR_SCANNER_COMMUNICATION_FAILED));
        frame.Fail(*pdwErrorCode, MapOrbToMovraError(*m_pLog, status, pdwErrorCode));
        return frame.Result();
    }
    session->State.ControlPanelCaps = *pCapabilities;
    return frame.Result();
}

HRESULT CScanner::GetControlPanelValue(DWORD hSession, DWORD dwVariable, DWORD* pdwValue, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::GetControlPanelValue, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pdwValue})) return frame.Result();
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    const CONTROL_PANEL_CAPABILITIES& caps = session->State.ControlPanelCaps;
    if ((dwVariable & caps.dwSupportedValues) == 0) {
        m_pLog->Print(kProgressLevel, "GetControlPanelValue ControlPanelCaps.dwSupportedValues) == 0 dwVariable %d",
                      static_cast<int>(dwVariable));
        return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
    }
    if (dwVariable == kValueFour) {
        *pdwValue = 0;
    } else if (dwVariable == kValueDestinationEntry) {
        *pdwValue = 0;
        uint32_t entry = 0;
        const nembro_status status = session->State.pNembroScan->GetDestinationListEntry(&entry);
        if (status != NEMBRO_SUCCESS) {
            frame.Fail(TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL);
            m_pLog->Print(kProgressLevel, "GetControlPanelValue: General Status (2): hr %x, dwErrorCode %ld",
                          static_cast<unsigned>(E_FAIL), static_cast<long>(TERR_SCANNER_COMMUNICATION_FAILED));
            frame.Fail(*pdwErrorCode, MapOrbToMovraError(*m_pLog, status, pdwErrorCode));
        }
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
    if ((dwVariable & session->State.ControlPanelCaps.dwSupportedValues) == 0)
        m_pLog->Print(kProgressLevel, "SetControlPanelValue ControlPanelCaps.dwSupportedValues) == 0 dwVariable %d",
                      static_cast<int>(dwVariable));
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
    if ((dwVariable & session->State.ControlPanelCaps.dwSupportedStrings) == 0) {
        m_pLog->Print(kProgressLevel, "GetControlPanelString ControlPanelCaps.dwSupportedStrings) == 0 dwVariable %d",
                      static_cast<int>(dwVariable));
        return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
    }
    if (dwVariable == T_CONTROL_PANEL_STRING_LCD1) return frame.Fail(0, E_FAIL);
    m_pLog->Print(kProgressLevel, "GetControlPanelString T_CONTROL_PANEL_STRING_LCD1 !=  dwVariable %d",
                  static_cast<int>(dwVariable));
    return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
}

HRESULT CScanner::SetControlPanelString(DWORD hSession, DWORD dwVariable, LPWSTR pszString, DWORD,
                                        DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::SetControlPanelString, hSession, pdwErrorCode);
    if (!frame.CheckPointers()) return frame.Result();
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    const CONTROL_PANEL_CAPABILITIES& caps = session->State.ControlPanelCaps;
    if ((dwVariable & caps.dwSupportedStrings) == 0) {
        m_pLog->Print(kProgressLevel, "SetControlPanelString ControlPanelCaps.dwSupportedStrings) == 0 dwVariable %d",
                      static_cast<int>(dwVariable));
        return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
    }
    if (dwVariable != T_CONTROL_PANEL_STRING_LCD1) {
        m_pLog->Print(kProgressLevel, "SetControlPanelString T_CONTROL_PANEL_STRING_LCD1 !=  dwVariable %d",
                      static_cast<int>(dwVariable));
        return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
    }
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
