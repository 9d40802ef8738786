// Compressed transfer and the named hardware properties.
#include <cstring>

#include "driver/connected_session.h"
#include "driver/driver_log_levels.h"
#include "driver/scanner.h"
#include "driver/scanner_method_traces.h"
#include "driver/map_orb_to_movra_error.h"
#include "platform/task_memory.h"

namespace t = scanner_traces;

namespace {

constexpr DWORD kCompressionOptionJpegLevel = 1;
constexpr DWORD kCompressionOptionAccepted = 2;

// A wide text equal to `ascii`, compared unit by unit.
bool TagIs(LPCWSTR tag, const char* ascii)
{
    for (; *ascii; ++tag, ++ascii)
        if (*tag != static_cast<WCHAR>(*ascii)) return false;
    return *tag == 0;
}

// The tag as narrow text for the log lines.
std::string Narrow(LPCWSTR tag)
{
    std::string text;
    for (; *tag; ++tag) text.push_back(*tag < 0x80 ? static_cast<char>(*tag) : '?');
    return text;
}

// The sensor kind as one letter, by the device's vendor code; an unknown
// code, or none, reads as the first.
char SensorLetter(uint32_t vendor)
{
    static constexpr char kLetters[] = {'t', 't', 'n', 's', 'l', 'c'};
    return vendor < sizeof kLetters ? kLetters[vendor] : 't';
}

}  // namespace

HRESULT CScanner::GetCompressionCapabilities(DWORD hSession, COMPRESSION_CAPABILITIES* pCompressionCapabilities,
                                             DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::GetCompressionCapabilities, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pCompressionCapabilities})) return frame.Result();
    *pCompressionCapabilities = {};
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    const nembro_status status = session->State.pNembroScan->GetCompressionCapabilities(pCompressionCapabilities);
    if (status != NEMBRO_SUCCESS)
        frame.MapFailure(status, "GetCompressionCapabilities", TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL,
                         kProgressLevel);
    session->State.CompressionCaps = *pCompressionCapabilities;
    return frame.Result();
}

HRESULT CScanner::SetCompressionType(DWORD hSession, DWORD dwType, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::SetCompressionType, hSession, pdwErrorCode);
    if (!frame.CheckPointers()) return frame.Result();
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    m_pLog->Print(kProgressLevel, "SetCompressionType: Compression %d ( 1 = none, 4 = JPEG", static_cast<int>(dwType));
    session->State.pNembroScan->SetCompressionType(dwType);
    return frame.Result();
}

// The longevity is the host's hint alone; nothing keeps it.
HRESULT CScanner::SetCompressionLongevity(DWORD hSession, DWORD, DWORD* pdwErrorCode)
{
    return FrameOnly(*m_pLog, t::SetCompressionLongevity, hSession, pdwErrorCode);
}

HRESULT CScanner::SetCompressionOption(DWORD hSession, DWORD dwCompOption, DWORD dwValue, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::SetCompressionOption, hSession, pdwErrorCode);
    if (!frame.CheckPointers()) return frame.Result();
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    const SessionState& state = session->State;
    const COMPRESSION_CAPABILITIES& caps = state.CompressionCaps;
    // Before any capabilities are known there is nothing to check against.
    if (caps.dwCompressionOptions == 0) return frame.Result();
    if ((dwCompOption & caps.dwCompressionOptions) == 0) return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
    if (dwCompOption == kCompressionOptionJpegLevel) {
        if (dwValue < caps.dwJPEGLevelMinimum || dwValue > caps.dwJPEGLevelMaximum)
            return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
        state.pNembroScan->SetCompressionLevel(dwValue);
    } else if (dwCompOption != kCompressionOptionAccepted) {
        return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
    }
    m_pLog->Print(kProgressLevel, "SetCompressionOption: Model %ld:  m_JPEGCompressionLevel %d",
                  static_cast<long>(state.dwModel), static_cast<int>(state.m_JPEGCompressionLevel));
    return frame.Result();
}

HRESULT CScanner::GetHWPropString(DWORD hSession, LPWSTR pszTagString, LPWSTR* ppszString, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::GetHWPropString, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pszTagString, ppszString})) return frame.Result();
    *ppszString = nullptr;
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    if (!TagIs(pszTagString, "CCD Type")) return frame.Fail(TERR_INVALID_PROPERTY, E_FAIL);
    m_pLog->PrintWide(kProgressLevel, "GetHWPropValue pszTagString %ws", pszTagString);

    uint32_t vendor = 0;
    const nembro_status status = session->State.pNembroScan->GetScannerVendor(&vendor);
    if (status != NEMBRO_SUCCESS) {
        m_pLog->Print(kErrorLevel, "GetHWPropString: ERROR: SL_SCANNER_VENDOR %d Failed, Error  = %x",
                      static_cast<int>(vendor), static_cast<unsigned>(status));
        frame.Fail(TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL);
        m_pLog->Print(kProgressLevel, "GetHWPropString: General Status (2): hr %x, dwErrorCode %ld",
                      static_cast<unsigned>(E_FAIL), static_cast<long>(TERR_SCANNER_COMMUNICATION_FAILED));
        frame.Fail(*pdwErrorCode, MapOrbToMovraError(*m_pLog, status, pdwErrorCode));
        vendor = 0;
    }
    m_pLog->Print(kProgressLevel, "GetHWPropString SL_SCANNER_VENDOR %d ", static_cast<int>(vendor));
    const WCHAR answer[] = {static_cast<WCHAR>(SensorLetter(vendor)), 0};
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof answer));
    if (!copy) return frame.Fail(TERR_OUT_OF_MEMORY, E_FAIL);
    std::memcpy(copy, answer, sizeof answer);
    *ppszString = copy;
    m_pLog->PrintWide(kProgressLevel, "GetHWPropValue ppszString %ws size %d %d ", copy, 8, 8);
    return frame.Result();
}

HRESULT CScanner::GetHWPropValue(DWORD hSession, LPWSTR pszTagString, DWORD* pdwValue, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::GetHWPropValue, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pszTagString, pdwValue})) return frame.Result();
    *pdwValue = 0;
    if (!FindConnectedSession(frame)) return frame.Result();
    const std::string tag = Narrow(pszTagString);
    if (TagIs(pszTagString, "HardwareProperty")) return frame.Result();
    if (TagIs(pszTagString, "ADF") || TagIs(pszTagString, "QPX")) {
        const bool adf = TagIs(pszTagString, "ADF");
        const HRESULT result = adf ? ADFSupport(hSession, pdwValue, pdwErrorCode)
                                   : QPXSupport(hSession, pdwValue, pdwErrorCode);
        if (result != E_FAIL)
            m_pLog->Print(kProgressLevel, adf ? "GetHWPropValue pszTagString %s  pdwValue %d"
                                              : "GetHWPropValue pszTagString %s pdwValue %d",
                          tag.c_str(), static_cast<int>(*pdwValue));
        return frame.Fail(*pdwErrorCode, result);
    }
    if (TagIs(pszTagString, "CCD Type")) {
        m_pLog->Print(kProgressLevel, "GetHWPropValue pszTagString %s pdwValue %d", tag.c_str(), 0);
        return frame.Result();
    }
    m_pLog->Print(kProgressLevel, "GetHWPropValue pszTagString %s Key not found (benign problem)", tag.c_str());
    return frame.Fail(TERR_INVALID_PROPERTY, E_FAIL);
}
