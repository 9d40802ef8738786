// Compressed transfer: the device's compression record, and the type and
// options of the transfer checked against the record the session keeps.
#include "driver/capability_read.h"
#include "driver/connected_session.h"
#include "driver/driver_log_levels.h"
#include "driver/scanner.h"
#include "driver/scanner_method_traces.h"

namespace t = scanner_traces;

namespace {

// Compared by equality, not as a mask, so this option must be sent alone.
constexpr DWORD kCompressionOptionJpegLevel = 1;
// Passes without a client call, and its dwValue is ignored.
constexpr DWORD kCompressionOptionAccepted = 2;

}  // namespace

HRESULT CScanner::GetCompressionCapabilities(DWORD hSession, COMPRESSION_CAPABILITIES* pCompressionCapabilities,
                                             DWORD* pdwErrorCode)
{
    static constexpr CapabilityMethod kRead = {
        .trace = t::GetCompressionCapabilities, .name = "GetCompressionCapabilities", .logsFinalCode = false,
        .statusLevel = kProgressLevel, .keepsFailedRead = true};
    // The copy kept here is what SetCompressionOption checks against, so until this has run for a
    // session that method may accept options unchecked.
    return ReadCapabilityRecord(*m_pLog, kRead, hSession, pCompressionCapabilities, pdwErrorCode,
                                &NembroScan::GetCompressionCapabilities,
                                [&](SessionState& state) { state.CompressionCaps = *pCompressionCapabilities; });
}

// The type goes to the client exactly as given, without a comparison with the session's
// compression record.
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

// Suppose the record has options 3 and JPEG levels 10 to 90. Option 1 with value 50 sets the
// level, option 1 with 95 is refused, and option 2 succeeds with any value. Option 3 passes the
// mask but equals neither constant, so it is refused too; option 4 fails at the mask.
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
    // One shared bit is enough here; the comparisons below narrow the request to a single known
    // option.
    if ((dwCompOption & caps.dwCompressionOptions) == 0) return frame.Fail(TERR_INVALID_PARAMETER, E_FAIL);
    if (dwCompOption == kCompressionOptionJpegLevel) {
        // Both limits are inclusive, and the check comes before the client call, so a refused
        // value leaves the level alone.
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
