// The document feeder: its three capability records, the feed and eject
// requests (recorded, never sent: the device feeds as its job ticket says),
// the ready query, and duplex through the feeder options.
#include "diag/record_dumps.h"
#include "driver/capability_read.h"
#include "driver/connected_session.h"
#include "driver/driver_log_levels.h"
#include "driver/scanner.h"
#include "driver/scanner_method_traces.h"

namespace t = scanner_traces;

namespace {

// Each option is a single bit tested with &, so a caller may combine them: 0x1 | 0x4 arrives as
// 0x5. This is the only bit that leads SetADFOptions to call the client.
constexpr DWORD T_ADF_DUPLEX = 0x1;
// Accepted but passed on to nothing: its one effect is to keep SetADFOptions from answering E_FAIL
// when it comes without duplex.
constexpr DWORD T_ADF_MULTIPAGE_FLOW = 0x4;

}  // namespace

// One feeder record, kept in the session's copy and dumped.
template <typename Record>
static HRESULT GetFeederRecord(CLog& log, const MethodTrace& trace, const char* method,
                               DWORD hSession, Record* caps, DWORD* pdwErrorCode,
                               nembro_status (NembroScan::*get)(Record*), Record SessionState::*copy,
                               void (*dump)(CLog*, const Record*, DWORD))
{
    // Record ties the caller's buffer, the client's getter, the session field and the dump
    // function to one type, so a mismatched set does not compile. The lambda captures by reference
    // and must not outlive this call.
    return ReadCapabilityRecord(log, {trace, method, false}, hSession, caps, pdwErrorCode, get,
                                [&](SessionState& state) {
                                    // The record is copied by assignment, so the session's copy
                                    // does not change when the caller later reuses or frees its
                                    // buffer.
                                    state.*copy = *caps;
                                    dump(&log, caps, kRecordDumpLevel);
                                });
}

// A feed or eject request, which the device's protocol cannot carry: set in
// the session's `flag` and logged by `line` (with the model and the flag).
static HRESULT RecordFeederRequest(CLog& log, const MethodTrace& trace, DWORD hSession, DWORD* pdwErrorCode,
                                   DWORD SessionState::*flag, const char* line)
{
    // The frame gathers the outcome. Each exit returns frame.Result(), so whatever a failed
    // pointer or session check recorded is what the caller gets.
    MethodFrame frame(log, trace, hSession, pdwErrorCode);
    if (!frame.CheckPointers()) return frame.Result();
    // The plain session is enough because pNembroScan is not touched here; the methods that call
    // the client go through FindConnectedSession instead.
    SessionPtr session = frame.FindLockedSession();
    if (!session) return frame.Result();
    // A flag, not a count: two requests in a row still leave 1.
    session->State.*flag = 1;
    // `line` must take a %ld and then a %d, in that order, to match these arguments. The model is
    // a DWORD, hence the cast to long; the final 1 is the flag's new value.
    log.Print(kProgressLevel, line, static_cast<long>(session->State.dwModel), 1);
    return frame.Result();
}

HRESULT CScanner::GetADFCapabilities(DWORD hSession, ADF_CAPABILITIES* pADFCapabilities, DWORD* pdwErrorCode)
{
    return GetFeederRecord(*m_pLog, t::GetADFCapabilities, "GetADFCapabilities", hSession, pADFCapabilities,
                           pdwErrorCode, &NembroScan::GetAdfCapabilities, &SessionState::ADFCaps,
                           &DumpADFCapabilities);
}

HRESULT CScanner::GetADF2Capabilities(DWORD hSession, ADF2_CAPABILITIES* pADF2Capabilities, DWORD* pdwErrorCode)
{
    // The name passed here is spelled "Adf" while the trace and the method say "ADF"; keep this in
    // mind when matching text against it.
    return GetFeederRecord(*m_pLog, t::GetADF2Capabilities, "GetAdf2Capabilities", hSession,
                           pADF2Capabilities, pdwErrorCode, &NembroScan::GetAdf2Capabilities, &SessionState::ADF2Caps,
                           &DumpADF2Capabilities);
}

HRESULT CScanner::GetADF3Capabilities(DWORD hSession, ADF3_CAPABILITIES* pADF3Capabilities, DWORD* pdwErrorCode)
{
    return GetFeederRecord(*m_pLog, t::GetADF3Capabilities, "GetAdf3Capabilities", hSession,
                           pADF3Capabilities, pdwErrorCode, &NembroScan::GetAdf3Capabilities, &SessionState::ADF3Caps,
                           &DumpADF3Capabilities);
}

// Success means only that the request was recorded for this session, not that paper has moved.
HRESULT CScanner::ADFPaperFeed(DWORD hSession, DWORD* pdwErrorCode)
{
    return RecordFeederRequest(*m_pLog, t::ADFPaperFeed, hSession, pdwErrorCode, &SessionState::DelayedFeedPaperSet,
                               "ADFPaperFeed : Model %ld:  DelayedFeedPaperSet s%d");
}

// Eject has a flag of its own, so a session can have a feed and an eject recorded at the same
// time.
HRESULT CScanner::ADFEjectMedia(DWORD hSession, DWORD* pdwErrorCode)
{
    return RecordFeederRequest(*m_pLog, t::ADFEjectMedia, hSession, pdwErrorCode, &SessionState::DelayedEjectPaperSet,
                               "ADFEjectMedia : Model %ld:  DelayedEjectPaperSet s%d");
}

// Sets the same flag as ADFPaperFeed, but cannot share RecordFeederRequest because it has a second
// pointer to check and a length to answer. The length is written only once the session is found,
// and is then 0.
HRESULT CScanner::ADF2PaperFeed(DWORD hSession, DWORD* pdwLength, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::ADF2PaperFeed, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pdwLength})) return frame.Result();
    SessionPtr session = frame.FindLockedSession();
    if (!session) return frame.Result();
    session->State.DelayedFeedPaperSet = 1;
    m_pLog->Print(kProgressLevel, "ADF2PaperFeed : Model %ld:  DelayedFeedPaperSet s%d",
                  static_cast<long>(session->State.dwModel), 1);
    *pdwLength = 0;
    m_pLog->Print(kDetailLevel, "ADF2PaperFeed: Length set to %d", 0);
    return frame.Result();
}

// The HRESULT alone does not tell whether paper is loaded. With the byte at 0 the caller gets S_OK
// with TERR_ADF_EMPTY; with the byte at 1 no failure is recorded; only a failed query is mapped
// with E_FAIL.
HRESULT CScanner::ADFIsReady(DWORD hSession, BYTE* pbIsReady, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::ADFIsReady, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pbIsReady})) return frame.Result();
    *pbIsReady = 0;
    // The caller's byte is cleared before this lookup, so a refusal here already reads as not
    // ready.
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    const nembro_status status = session->State.pNembroScan->IsADFReady(pbIsReady);
    // Returning here keeps a failed query from reaching the empty-feeder test below, where a byte
    // still at 0 would be reported as TERR_ADF_EMPTY.
    if (status != NEMBRO_SUCCESS) {
        frame.MapFailure(status, "ADFIsReady", TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL, kErrorLevel);
        return frame.Result();
    }
    // An empty feeder is an answer, not a failure.
    if (*pbIsReady == 0) frame.Fail(TERR_ADF_EMPTY, S_OK);
    m_pLog->Print(kProgressLevel, "ADFIsReady : PaperLoaded %ld", static_cast<long>(*pbIsReady));
    return frame.Result();
}

// At least one known bit is required, and unknown bits beside it are ignored. 0x1 and 0x3 turn
// duplex on and succeed, 0x4 succeeds without a client call, and 0x0 or 0x2 gets E_FAIL with code
// 0.
HRESULT CScanner::SetADFOptions(DWORD hSession, DWORD dwADFOptionsSelected, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::SetADFOptions, hSession, pdwErrorCode);
    if (!frame.CheckPointers()) return frame.Result();
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    const long model = static_cast<long>(session->State.dwModel);
    m_pLog->Print(kProgressLevel, "SetADFOptions: Model %ld:  dwADFOptionsSelected =  %x T_ADF_DUPLEX = %x T_ADF_MULTIPAGE_FLOW %x",
                  model, static_cast<unsigned>(dwADFOptionsSelected), static_cast<unsigned>(T_ADF_DUPLEX),
                  static_cast<unsigned>(T_ADF_MULTIPAGE_FLOW));
    // Duplex, once asked for, stays on for the rest of the connection.
    if (dwADFOptionsSelected & T_ADF_DUPLEX) {
        session->State.pNembroScan->SetDuplex(1);
        m_pLog->Print(kProgressLevel, "SetADFOptions: Model %ld: T_ADF_DUPLEX ", model);
    }
    // The mask includes the duplex bit, so a call that has just switched duplex on cannot be
    // refused here.
    if (!(dwADFOptionsSelected & (T_ADF_DUPLEX | T_ADF_MULTIPAGE_FLOW))) return frame.Fail(0, E_FAIL);
    return frame.Result();
}

// The feeder has no hardware duplex switch to read or set.
HRESULT CScanner::GetHWDuplexToggleState(DWORD hSession, BYTE* pbyState, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::GetHWDuplexToggleState, hSession, pdwErrorCode);
    // The || looks for the session only when the pointers pass. Its result is dropped at once,
    // since only its presence matters, and pbyState is checked but not written.
    if (!frame.CheckPointers({pbyState}) || !frame.FindLockedSession()) return frame.Result();
    m_pLog->PrintString(kDetailLevel, "HWDuplexToggleState: We don't have a hardware toggle");
    return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
}

// The requested state is unnamed and unread, so switching on and switching off get the same
// refusal.
HRESULT CScanner::SetHWDuplexToggleState(DWORD hSession, BYTE, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::SetHWDuplexToggleState, hSession, pdwErrorCode);
    if (!frame.CheckPointers() || !frame.FindLockedSession()) return frame.Result();
    m_pLog->PrintString(kDetailLevel, "HWDuplexToggleState: We don't have a hardware toggle");
    return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
}

// No open job is recorded, so ADFEndJob cannot tell whether a start came before it.
HRESULT CScanner::ADFStartJob(DWORD hSession, DWORD* pdwErrorCode)
{
    return FrameOnly(*m_pLog, t::ADFStartJob, hSession, pdwErrorCode);
}

HRESULT CScanner::ADFEndJob(DWORD hSession, DWORD* pdwErrorCode)
{
    return FrameOnly(*m_pLog, t::ADFEndJob, hSession, pdwErrorCode);
}
