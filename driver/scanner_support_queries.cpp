// Whether the device has a feeder or an adapter, as the hardware values and
// the registry write-back ask it: the capability record read afresh into one
// of the query's own, so that the session's copy and the host's masking stay
// as they are, and its presence octet the answer. A failed read is told by
// code 12 alone, without the status mapping.
#include "driver/connected_session.h"
#include "driver/driver_log_levels.h"
#include "driver/scanner.h"
#include "driver/scanner_method_traces.h"

namespace t = scanner_traces;

namespace {

// What one presence query reads, and its lines.
template <typename Record>
struct PresenceQuery {
    MethodTrace trace;
    nembro_status (NembroScan::*read)(Record*);
    BYTE Record::*present;
    const char* errorLine;  // with the status
    const char* valueLine;  // with the presence octet and the answer
};

constexpr PresenceQuery<ADF_CAPABILITIES> kFeederQuery = {
    .trace = t::ADFSupport,
    .read = &NembroScan::GetAdfCapabilities,
    .present = &ADF_CAPABILITIES::byHasADF,
    .errorLine = "GetHWPropValue ADF Error:  nembro_status %d",
    .valueLine = "GetHWPropValue  byHasADF %d pdwValue %d",
};

constexpr PresenceQuery<QPX_CAPABILITIES> kAdapterQuery = {
    .trace = t::QPXSupport,
    .read = &NembroScan::GetQPXCapabilities,
    .present = &QPX_CAPABILITIES::byHasQPX,
    .errorLine = "GetHWPropValue QPX Error:  nembro_status %d",
    .valueLine = "GetHWPropValue byHasQPX %d pdwValue %d",
};

template <typename Record>
HRESULT AskPresence(CLog& log, const PresenceQuery<Record>& query, DWORD hSession, DWORD* pdwValue,
                    DWORD* pdwErrorCode)
{
    MethodFrame frame(log, query.trace, hSession, pdwErrorCode);
    if (!frame.CheckPointers()) return frame.Result();
    *pdwValue = 0;
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    Record caps{};
    const nembro_status status = (session->State.pNembroScan.get()->*query.read)(&caps);
    if (status != NEMBRO_SUCCESS) {
        log.Print(kErrorLevel, query.errorLine, static_cast<int>(status));
        return frame.Fail(TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL);
    }
    const BYTE present = caps.*query.present;
    *pdwValue = present;
    log.Print(kProgressLevel, query.valueLine, static_cast<int>(present), static_cast<int>(*pdwValue));
    return frame.Result();
}

}  // namespace

HRESULT CScanner::ADFSupport(DWORD hSession, DWORD* pdwValue, DWORD* pdwErrorCode)
{
    return AskPresence(*m_pLog, kFeederQuery, hSession, pdwValue, pdwErrorCode);
}

HRESULT CScanner::QPXSupport(DWORD hSession, DWORD* pdwValue, DWORD* pdwErrorCode)
{
    return AskPresence(*m_pLog, kAdapterQuery, hSession, pdwValue, pdwErrorCode);
}
