// The named hardware properties: the sensor kind as text, and the values by
// tag, the tags a table with one lookup. Tags are compared exactly, case
// included, as hosts have always sent them.
#include <cstring>
#include <iterator>
#include <string>

#include "driver/connected_session.h"
#include "driver/driver_log_levels.h"
#include "driver/map_orb_to_movra_error.h"
#include "driver/scanner.h"
#include "driver/scanner_method_traces.h"
#include "platform/task_memory.h"

namespace t = scanner_traces;

namespace {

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

// A value property: the support query that answers it (none: the value is
// 0 with S_OK), and the line that shows the value unless the query failed
// with E_FAIL (none: no line).
using SupportQuery = HRESULT (CScanner::*)(DWORD hSession, DWORD* pdwValue, DWORD* pdwErrorCode);
struct ValueProperty {
    const char* tag;
    SupportQuery query;
    const char* valueLine;
};

}  // namespace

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
    // The support queries are the object's own, so the table lives here.
    static constexpr ValueProperty kValueProperties[] = {
        {"HardwareProperty", nullptr, nullptr},
        {"ADF", &CScanner::ADFSupport, "GetHWPropValue pszTagString %s  pdwValue %d"},
        {"QPX", &CScanner::QPXSupport, "GetHWPropValue pszTagString %s pdwValue %d"},
        {"CCD Type", nullptr, "GetHWPropValue pszTagString %s pdwValue %d"},
    };

    MethodFrame frame(*m_pLog, t::GetHWPropValue, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pszTagString, pdwValue})) return frame.Result();
    *pdwValue = 0;
    if (!FindConnectedSession(frame)) return frame.Result();
    const std::string tag = Narrow(pszTagString);
    const ValueProperty* property = std::begin(kValueProperties);
    while (property != std::end(kValueProperties) && !TagIs(pszTagString, property->tag)) ++property;
    if (property == std::end(kValueProperties)) {
        m_pLog->Print(kProgressLevel, "GetHWPropValue pszTagString %s Key not found (benign problem)", tag.c_str());
        return frame.Fail(TERR_INVALID_PROPERTY, E_FAIL);
    }

    const HRESULT result = property->query ? (this->*property->query)(hSession, pdwValue, pdwErrorCode) : S_OK;
    if (property->valueLine && result != E_FAIL)
        m_pLog->Print(kProgressLevel, property->valueLine, tag.c_str(), static_cast<int>(*pdwValue));
    return frame.Fail(*pdwErrorCode, result);
}
