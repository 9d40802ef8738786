// The toolkit's main interface beyond opening and closing a session: the
// device lock with the scan job client's connection behind it, the flatbed's
// capabilities, the scan parameters and gamma, and the scan itself, whose
// read of a page has its rules in page_read.
#include <cstring>
#include <ctime>
#include <new>

#include "diag/record_dumps.h"
#include "driver/capability_read.h"
#include "driver/connected_session.h"
#include "driver/driver_log_levels.h"
#include "driver/page_read.h"
#include "driver/scanner.h"
#include "driver/scanner_method_traces.h"
#include "platform/process_ids.h"

namespace t = scanner_traces;

namespace {

// Whole seconds, so the elapsed time that StopScan logs is a difference of whole seconds, and a
// clock set in between shifts it.
int64_t NowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

// The host's parameters as a device with MaskADF 1 takes them: its hardware
// infrared alone is off, and its S3L colour mode is plain colour.
void MaskParameters(CLog& log, const DeviceSettings& settings, SCANNER_PARAMETERS* params, const char* method)
{
    // The record is the host's own and is changed in place, so after the call the host sees the
    // masked values. With any other m_wMaskADF nothing is touched.
    if (settings.m_wMaskADF != 1) return;
    log.Print(kProgressLevel, "%s 1 == m_wMaskADF %d", method, static_cast<int>(params->dwScanOptions));
    // The whole option value is compared, not a bit: IR on its own becomes 0, while IR combined
    // with another option passes unchanged.
    if (params->dwScanOptions == IR) {
        params->dwScanOptions = 0;
        log.Print(kProgressLevel, "%s IR is on; turn it off now %d", method, static_cast<int>(params->dwScanOptions));
    }
    // GetScannerCapabilities adds this mode to what such a device declares, so a host may well
    // choose it; here the choice becomes a mode to send to the device.
    if (params->dwScanMode == T_COLOR_S3L) {
        log.Print(kProgressLevel, "%s T_COLOR_S3L is on; switch this to color now %d", method,
                  static_cast<int>(params->dwScanMode));
        params->dwScanMode = T_COLOR;
        log.Print(kProgressLevel, "%s T_COLOR_S3L was on; switched to color now %d", method,
                  static_cast<int>(params->dwScanMode));
    }
}

// Called just before the capability read and before StartScan, so that the client holds this
// session's settings when either request goes out.
void PassSwitchValues(NembroScan& client, const DeviceSettings& settings)
{
    client.SetSwitchValues(settings.m_dwSkipPassThruPipe, settings.m_dwDeviceBW, settings.m_dwImgLog);
}

}  // namespace

// Drops the client even when the disconnect fails, and does nothing when there is none.
// `problemLine` must be a format that takes exactly one unsigned value, the status.
void CScanner::EndScanClient(SessionState& state, const char* problemLine)
{
    if (!state.pNembroScan) return;
    const nembro_status status = state.pNembroScan->Disconnect();
    if (status != NEMBRO_SUCCESS) m_pLog->Print(kProgressLevel, problemLine, static_cast<unsigned>(status));
    state.pNembroScan.reset();
}

// Takes a level of the session's lock first and touches the device only afterwards. When the
// connection then fails, the level is given back, so a failed call leaves no client and no level
// of its own behind.
HRESULT CScanner::LockScanner(DWORD hSession, WORD wLockType, DWORD dwTimeout, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::LockScanner, hSession, pdwErrorCode);
    if (!frame.CheckPointers()) return frame.Result();
    m_pLog->PrintString(kLockLevel, "LockScanner: Entry ");
    SessionPtr session = frame.FindSession();
    if (!session) return frame.Result();
    CScannerLock& lock = session->Lock;
    // The wait comes before ClientGuard is taken. UnlockScanner needs that guard, so waiting with
    // it held could stop another thread of this session from giving back the very lock waited for.
    if (!lock.Lock(wLockType, dwTimeout)) {
        m_pLog->PrintString(kErrorLevel, "LockScanner failed to set movra software lock (not device lock)");
        return frame.Fail(TERR_SCANNER_LOCK_FAILED, E_FAIL);
    }
    const DWORD count = lock.GetLockCount();
    m_pLog->PrintString(kDetailLevel, "LockScanner sucessfully set software lock");
    m_pLog->Print(kProgressLevel, "LockScanner sucessfully set software lock: %d", static_cast<int>(count));

    // Only the first level connects; a later one shares its connection.
    if (count == 1) {
        // Keeps a method on another thread from using the client while it is created, connected or
        // dropped.
        std::lock_guard<std::recursive_mutex> clientUse(session->ClientGuard);
        SessionState& state = session->State;
        // With nothrow a failed allocation gives null and reaches the branch below, which returns
        // the level; an exception would leave the level taken.
        state.pNembroScan.reset(new (std::nothrow)
                                    NembroScan(state.pszIODevName.c_str(), static_cast<int32_t>(state.dwIOType)));
        if (!state.pNembroScan) {
            m_pLog->PrintString(kErrorLevel, "LockScanner: pSessionState->pNembroScan == NULL; unlock");
            lock.Unlock();
            return frame.Fail(TERR_INVALID_TOOLKIT, E_FAIL);
        }
        m_pLog->Print(kProgressLevel, "LockScanner: Calling pNembroScan->Connect() LockCount %d ", 1);
        const nembro_status status = state.pNembroScan->Connect();
        if (status != NEMBRO_SUCCESS) {
            m_pLog->PrintString(kErrorLevel, "LockScanner: Connect(): nembro_status != NEMBRO_SUCCESS");
            // The unconnected client goes before the level does, so whoever takes the lock next
            // does not find it in the session.
            state.pNembroScan.reset();
            // The answer is settled here, before the unlock: whether Unlock succeeds changes only
            // the log line, not what the host is told.
            frame.MapFailure(status, "LockScanner", TERR_SCANNER_COMMUNICATION_FAILED, MOVRA_E_SCONF_REJECTED,
                             kErrorLevel);
            if (lock.Unlock())
                m_pLog->Print(kProgressLevel, "LockScanner - device lock problem decrement SW scanlock: %d",
                              static_cast<int>(lock.GetLockCount()));
            else
                m_pLog->PrintString(kProgressLevel, "LockScanner - device lock * SW lock problem");
            return frame.Result();
        }
    }
    m_pLog->Print(kLockLevel, "LockScanner: LockCount %d ", static_cast<int>(count));
    return frame.Result();
}

// The reverse of LockScanner: the last level ends the connection first and then releases the lock,
// and earlier levels only count down.
HRESULT CScanner::UnlockScanner(DWORD hSession, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::UnlockScanner, hSession, pdwErrorCode);
    if (!frame.CheckPointers()) return frame.Result();
    SessionPtr session = frame.FindSession();
    if (!session) return frame.Result();
    CScannerLock& lock = session->Lock;
    m_pLog->Print(kLockLevel, "UnLockScanner: LockCount %d ", static_cast<int>(lock.GetLockCount()));
    // A caller that holds nothing is told so and changes nothing.
    if (!lock.IsLockedByCaller()) return frame.Fail(TERR_SCANNER_NOT_LOCKED, S_OK);
    // The client is ended, and the level given back, after any method still using it.
    std::lock_guard<std::recursive_mutex> clientUse(session->ClientGuard);
    // With two levels held this call only steps to 1 and the connection stays; with one held the
    // client disconnects while the device is still locked, so no other process can get the lock
    // during the disconnect.
    if (lock.GetLockCount() == 1)
        EndScanClient(session->State, "CloseScannerSession: UnlockScanner problem %x (probably unimportant)");
    // Like the refusal above, this answers S_OK, so a host notices it only by reading the error
    // code.
    if (!lock.Unlock()) return frame.Fail(TERR_SCANNER_NOT_LOCKED, S_OK);
    return frame.Result();
}

// The device is not asked: for a session that holds the lock the answer is fixed at 1. A refused
// call leaves *pbLampOn as it was.
HRESULT CScanner::GetLampStatus(DWORD hSession, BYTE* pbLampOn, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::GetLampStatus, hSession, pdwErrorCode);
    // The pointers are checked first, and the session is looked up only when they pass; either way
    // the frame already holds the refusal that is returned.
    if (!frame.CheckPointers({pbLampOn}) || !frame.FindLockedSession()) return frame.Result();
    *pbLampOn = 1;
    return frame.Result();
}

// The lamp and the initialisation are the device's own business.
HRESULT CScanner::LampOn(DWORD hSession, DWORD* pdwErrorCode)
{
    return FrameOnly(*m_pLog, t::LampOn, hSession, pdwErrorCode);
}

HRESULT CScanner::LampOff(DWORD hSession, DWORD* pdwErrorCode)
{
    return FrameOnly(*m_pLog, t::LampOff, hSession, pdwErrorCode);
}

HRESULT CScanner::InitializeScanner(DWORD hSession, DWORD* pdwErrorCode)
{
    return FrameOnly(*m_pLog, t::InitializeScanner, hSession, pdwErrorCode);
}

// Sends nothing to the device. The method checks that the session is locked and logs the calling
// process and thread, each in hexadecimal and in decimal.
HRESULT CScanner::ResetScanner(DWORD hSession, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::ResetScanner, hSession, pdwErrorCode);
    if (!frame.CheckPointers() || !frame.FindLockedSession()) return frame.Result();
    const DWORD pid = GetCurrentProcessId();
    const DWORD tid = GetCurrentThreadId();
    m_pLog->Print(kProgressLevel, "ResetScanner: PID (%lx) (%ld), TID (%lx) (%ld)", static_cast<unsigned long>(pid),
                  static_cast<long>(pid), static_cast<unsigned long>(tid), static_cast<long>(tid));
    return frame.Result();
}

// Supplies two steps to ReadCapabilityRecord: `read` asks the device, and `keep` adjusts the
// record, stores it in the session and writes it back.
HRESULT CScanner::GetScannerCapabilities(DWORD hSession, SCANNER_CAPABILITIES* pScannerCapabilities,
                                         DWORD* pdwErrorCode)
{
    static constexpr CapabilityMethod kRead = {
        .trace = t::GetScannerCapabilities, .name = "GetScannerCababilities", .logsFinalCode = false,
        .keepsFailedRead = true};
    // The switch values must precede the request, since they are set on the client and not passed
    // with the call.
    const auto read = [](SessionState& state, SCANNER_CAPABILITIES* caps) {
        PassSwitchValues(*state.pNembroScan, state.Settings);
        return state.pNembroScan->GetScannerCapabilities(caps);
    };
    // Works on the host's record through the captured pointer, so a change made here reaches both
    // the host and the session's copy.
    const auto keep = [&](SessionState& state) {
        // This dump shows the device's own answer; the one after the write-back shows the record
        // as kept, so the log holds both.
        if (state.Settings.m_wMaskADF == 1) {
            DumpScannerCapabilities(m_pLog.get(), pScannerCapabilities, kRecordDumpLevel);
            m_pLog->Print(kProgressLevel, "GetScannerCapabilities: m_wMaskADF from device dwScanModesSupported %d",
                          static_cast<int>(pScannerCapabilities->dwScanModesSupported));
            // The mode is added to those the device reported, none is removed. MaskParameters
            // turns it back into T_COLOR when a host asks for it.
            pScannerCapabilities->dwScanModesSupported |= T_COLOR_S3L;
            m_pLog->Print(kProgressLevel,
                          "GetScannerCapabilities: Forced device to declare itself HW SL3: dwScanModesSupported %d",
                          static_cast<int>(pScannerCapabilities->dwScanModesSupported));
        }
        // Copied after the mode is added and before StoreMovraCaps receives the state, so that the
        // session holds the same modes the host sees.
        state.ScanCaps = *pScannerCapabilities;
        // The write-back's answer is the method's; the code stays as set.
        const HRESULT stored = StoreMovraCaps(hSession, state);
        if (FAILED(stored)) m_pLog->Print(kProgressLevel, "StoreMovraCaps: failed hr %x", static_cast<unsigned>(stored));
        m_pLog->PrintString(kProgressLevel, " ");
        DumpScannerCapabilities(m_pLog.get(), &state.ScanCaps, kRecordDumpLevel);
        return stored;
    };
    return ReadCapabilityRecord(*m_pLog, kRead, hSession, pScannerCapabilities, pdwErrorCode, read, keep);
}

// Brings the user-ready state to start, then asks the client for the buffer layout. The layout is
// kept in the session because ReadScanEx takes its bytes per line from there, so this call has to
// come before the page is read.
HRESULT CScanner::GetBufferInfo(DWORD hSession, SCANNER_PARAMETERS* pScanParam, BUFFER_INFO* pBufferInfo,
                                DWORD* pdwdErrorCode)
{
    MethodFrame frame(*m_pLog, t::GetBufferInfo, hSession, pdwdErrorCode);
    if (!frame.CheckPointers({pScanParam, pBufferInfo})) return frame.Result();
    *pBufferInfo = {};
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    SessionState& state = session->State;
    DumpScannerParameters(m_pLog.get(), pScanParam, kRecordDumpLevel);

    // A default for the log line below in case the query fails without writing a state.
    URS_STATE urs = T_URS_DEFAULT;
    HRESULT result = GetUserReadyToScanState(hSession, &urs, pdwdErrorCode);
    m_pLog->Print(kProgressLevel, "GetBufferInfo:  ursState %d  (2 = Wait 3 = Start) ", static_cast<int>(urs));
    // The state is set only when the query worked and gave something other than start. In the log
    // line's numbering, 2 (wait) leads to the call and 3 (start) skips it.
    if (SUCCEEDED(result) && urs != T_URS_START) {
        result = SetUserReadyToScanState(hSession, T_URS_START, pdwdErrorCode);
        m_pLog->PrintString(kErrorLevel, "GetBufferInfo: Force urs to start !!!!");
    }
    // A failure here is recorded in the frame but does not end the method; the client is still
    // asked for the layout.
    frame.Fail(*pdwdErrorCode, result);

    // Masked after the dump above, which therefore shows what the host passed, and before the
    // client call, which must see the masked values.
    MaskParameters(*m_pLog, state.Settings, pScanParam, "GetBufferInfo");
    const nembro_status status = state.pNembroScan->GetBufferInfo(pScanParam, pBufferInfo);
    if (status == NEMBRO_SUCCESS)
        DumpBufferInfo(m_pLog.get(), pBufferInfo, kRecordDumpLevel);
    else
        frame.MapFailure(status, "GetBufferInfo", TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL, kErrorLevel);
    // Kept after a failure too. The record was cleared at the start, so if the client wrote
    // nothing, zeros replace the layout of an earlier scan.
    state.BufferInfo = *pBufferInfo;
    return frame.Result();
}

HRESULT CScanner::SetScannerParameters(DWORD hSession, SCANNER_PARAMETERS* pScanParam, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::SetScannerParameters, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pScanParam})) return frame.Result();
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    DumpScannerParameters(m_pLog.get(), pScanParam, kRecordDumpLevel);
    MaskParameters(*m_pLog, session->State.Settings, pScanParam, "SetScannerParameters");
    // Whatever the client's failure, the host gets this one code with E_FAIL; the status itself is
    // neither mapped nor logged here.
    if (session->State.pNembroScan->SetScannerParameters(pScanParam) != NEMBRO_SUCCESS)
        return frame.Fail(TERR_OUT_OF_MEMORY, E_FAIL);
    return frame.Result();
}

// All three tables must be given, though green and blue are only checked for null. The red one
// must hold at least sizeof GammaTable bytes, because that many are copied whatever uSz says.
HRESULT CScanner::SetGammaTable(DWORD hSession, DWORD uSz, BYTE* pbyRed, BYTE* pbyGreen, BYTE* pbyBlue,
                                DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::SetGammaTable, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pbyRed, pbyGreen, pbyBlue})) return frame.Result();
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    SessionState& state = session->State;
    // uSz is only logged: hosts pass full tables with any size, 0 included.
    std::memcpy(state.GammaTable, pbyRed, sizeof state.GammaTable);
    // Set before the device is asked, so the flag says that the host supplied a table, not that
    // the device accepted it.
    state.bGammaTableSet = 1;
    // Only the red table travels; the device applies it to every channel.
    const nembro_status status = state.pNembroScan->SetGammaTable(pbyRed);
    // A refusal by the device is only logged, and the host still gets the frame's result without a
    // failure from here.
    if (status != NEMBRO_SUCCESS) m_pLog->Print(kProgressLevel, "SetGammaTable problem: %x", static_cast<unsigned>(status));
    m_pLog->Print(kProgressLevel, "SetGammaTable uSz %d ScanCaps.dwGammaEntriesPerChannel %ld", static_cast<int>(uSz),
                  static_cast<long>(state.ScanCaps.dwGammaEntriesPerChannel));
    return frame.Result();
}

HRESULT CScanner::StartScan(DWORD hSession, DWORD* pdwErrorCode)
{
    // The stamp belongs to the object, not to the session, and is taken before any check, so a
    // refused call moves it as well.
    m_tScanStart = NowSeconds();
    MethodFrame frame(*m_pLog, t::StartScan, hSession, pdwErrorCode);
    if (!frame.CheckPointers()) return frame.Result();
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    NembroScan& client = *session->State.pNembroScan;
    PassSwitchValues(client, session->State.Settings);
    int32_t stage = 0;
    const nembro_status status = client.StartScan(&stage);
    if (status != NEMBRO_SUCCESS) {
        frame.MapFailure(status, "StartScan", TERR_SCANNER_COMMUNICATION_FAILED, E_FAIL, kErrorLevel);
        return frame.Result();
    }
    const DWORD pid = GetCurrentProcessId();
    const DWORD tid = GetCurrentThreadId();
    m_pLog->Print(kProgressLevel, "StartScan: PID (%lx) (%ld), TID (%lx) (%ld) ScanPhase %ld",
                  static_cast<unsigned long>(pid), static_cast<long>(pid), static_cast<unsigned long>(tid),
                  static_cast<long>(tid), 0L);
    return frame.Result();
}

HRESULT CScanner::StopScan(DWORD hSession, DWORD* pdwErrorCode)
{
    // Taken before the checks, so the entry line can show the elapsed time even for a call that is
    // then refused. A start at 100 and a stop at 130 log 30.
    m_tScanStop = NowSeconds();
    MethodFrame frame(*m_pLog, t::StopScan, hSession, pdwErrorCode);
    m_pLog->Print(kErrorLevel, "StopScan entry: Start time %ld, Stop Time %ld, Scan Elapsed time (seconds): %ld ",
                  static_cast<long>(m_tScanStart), static_cast<long>(m_tScanStop),
                  static_cast<long>(m_tScanStop - m_tScanStart));
    if (!frame.CheckPointers()) return frame.Result();
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    const nembro_status status = session->State.pNembroScan->StopScan();
    // A cancelled job is the one status that becomes a failure here; any other appears only as the
    // number in the exit line.
    if (status == SCAN_STATUS_JOB_CANCELLED) return frame.Fail(TERR_CANCEL_PRESSED, E_FAIL);
    m_pLog->Print(kErrorLevel, "StopScan Exit: Start time %ld, Stop Time %ld, Scan Elapsed time: %ld nembro_status %d",
                  static_cast<long>(m_tScanStart), static_cast<long>(m_tScanStop),
                  static_cast<long>(m_tScanStop - m_tScanStart), static_cast<int>(status));
    return frame.Result();
}

// Reads through ReadPage and turns its status into an answer. A call refused by the checks leaves
// *pdwBytesRead unwritten, which is why ReadScan starts its own count at 0.
HRESULT CScanner::ReadScanEx(DWORD hSession, BYTE* pbyBuffer, DWORD dwBytes, DWORD* pdwBytesRead,
                             DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::ReadScanEx, hSession, pdwErrorCode);
    if (!frame.CheckPointers({pbyBuffer, pdwBytesRead})) return frame.Result();
    ConnectedSession session = FindConnectedSession(frame);
    if (!session) return frame.Result();
    const PageRead page = ReadPage(*m_pLog, *session->State.pNembroScan, pbyBuffer, dwBytes,
                                   session->State.BufferInfo.dwBytesPerLine);
    *pdwBytesRead = page.bytesRead;
    // AnswerOfRead returns true when it has an answer for the status and fills it in; the
    // remaining statuses go through the general mapping.
    ReadAnswer answer{};
    if (AnswerOfRead(page.status, answer)) return frame.Fail(answer.code, answer.result);
    frame.MapFailure(page.status, "ReadScanEx", TERR_UNKNOWN, E_FAIL, kErrorLevel);
    return frame.Result();
}

// Does its reading through ReadScanEx. Having no way to report a byte count, it hands a short read
// to CompleteShortRead, whose answer becomes the method's.
HRESULT CScanner::ReadScan(DWORD hSession, BYTE* pbyBuffer, DWORD dwBytes, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::ReadScan, hSession, pdwErrorCode);
    DWORD dwBytesRead = 0;
    const HRESULT result = static_cast<IScanner*>(this)->ReadScanEx(hSession, pbyBuffer, dwBytes, &dwBytesRead,
                                                                     pdwErrorCode);
    m_pLog->Print(kLifetimeLevel, "ReadScan : pBuf (%p)  pbyBuffer (%p)  dwBytesRead %ld pBuf + dwBytesRead %p",
                  static_cast<void*>(pbyBuffer), static_cast<void*>(pbyBuffer), static_cast<long>(dwBytesRead),
                  static_cast<void*>(pbyBuffer ? pbyBuffer + dwBytesRead : nullptr));
    // Must come before the lines below, which read *pdwErrorCode: that pointer may itself be the
    // null one.
    if (result == E_POINTER) {
        if (!pdwErrorCode) frame.CheckPointers();  // refuses, writing nothing
        else frame.Fail(*pdwErrorCode, result);
        return frame.Result();
    }
    frame.Fail(*pdwErrorCode, result);
    // A call refused for its session or lock read nothing and says why.
    const bool refused = *pdwErrorCode == TERR_INVALID_SESSION || *pdwErrorCode == TERR_SCANNER_NOT_LOCKED;
    // With 1000 bytes asked for, 1000 read returns here and 600 goes on to be completed. A request
    // for 0 bytes returns here too.
    if (dwBytesRead >= dwBytes || refused) return frame.Result();
    const ReadAnswer answer = CompleteShortRead(*m_pLog, pbyBuffer, dwBytes, dwBytesRead, *pdwErrorCode);
    return frame.Fail(answer.code, answer.result);
}
