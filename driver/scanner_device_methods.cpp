// The toolkit methods whose work is done by the session's scan job client.
// Until a session has a connected client no caller can hold its device lock,
// so each answers from the frame: the pointers, the session and the lock.
#include "driver/scanner.h"
#include "driver/scanner_method_traces.h"

namespace t = scanner_traces;

// The lock itself is taken only where the client connects on the first
// level, so a lock is never reported that no connection backs.
HRESULT CScanner::LockScanner(DWORD hSession, WORD, DWORD, DWORD* pdwErrorCode)
{
    // The two unnamed arguments are ignored, so no value of theirs changes the answer.
    MethodFrame frame(*m_pLog, t::LockScanner, hSession, pdwErrorCode);
    // FindSession is used because a caller asking for the lock cannot be expected to hold it. A
    // bad pointer or an unknown session is reported ahead of the not-implemented answer.
    if (!frame.CheckPointers() || !frame.FindSession()) return frame.Result();
    // The refusal is given twice over: TERR_NOT_IMPLEMENTED as the toolkit's error code and
    // E_NOTIMPL as the HRESULT.
    return frame.Fail(TERR_NOT_IMPLEMENTED, E_NOTIMPL);
}

// Takes the same steps as LockScanner and changes no session state, so it answers alike whether or
// not a lock was asked for before.
HRESULT CScanner::UnlockScanner(DWORD hSession, DWORD* pdwErrorCode)
{
    MethodFrame frame(*m_pLog, t::UnlockScanner, hSession, pdwErrorCode);
    if (!frame.CheckPointers() || !frame.FindSession()) return frame.Result();
    return frame.Fail(TERR_NOT_IMPLEMENTED, E_NOTIMPL);
}

// The pointers in braces are those the answer takes into account besides the error code.
// Parameters passed by value are left unnamed in the methods below and cannot affect the result.
HRESULT CScanner::GetLampStatus(DWORD h, BYTE* pbLampOn, DWORD* e) { return NotServedYet(t::GetLampStatus, h, e, {pbLampOn}); }
// With no pointer but the error code, the braces are left out.
HRESULT CScanner::LampOn(DWORD h, DWORD* e) { return NotServedYet(t::LampOn, h, e); }
HRESULT CScanner::LampOff(DWORD h, DWORD* e) { return NotServedYet(t::LampOff, h, e); }
HRESULT CScanner::GetScannerCapabilities(DWORD h, SCANNER_CAPABILITIES* caps, DWORD* e)
{
    // Only the record's address is passed on; this method fills nothing in, so the caller must go
    // by the result before reading it.
    return NotServedYet(t::GetScannerCapabilities, h, e, {caps});
}
HRESULT CScanner::GetBufferInfo(DWORD h, SCANNER_PARAMETERS* params, BUFFER_INFO* info, DWORD* e)
{
    // Both records go into one list, so the scan parameters and the buffer information are treated
    // alike.
    return NotServedYet(t::GetBufferInfo, h, e, {params, info});
}
HRESULT CScanner::InitializeScanner(DWORD h, DWORD* e) { return NotServedYet(t::InitializeScanner, h, e); }
HRESULT CScanner::ResetScanner(DWORD h, DWORD* e) { return NotServedYet(t::ResetScanner, h, e); }
HRESULT CScanner::SetScannerParameters(DWORD h, SCANNER_PARAMETERS* params, DWORD* e)
{
    return NotServedYet(t::SetScannerParameters, h, e, {params});
}
// All three colour tables are listed, so each one counts, but the entries are not read and the
// unnamed DWORD is ignored.
HRESULT CScanner::SetGammaTable(DWORD h, DWORD, BYTE* red, BYTE* green, BYTE* blue, DWORD* e)
{
    return NotServedYet(t::SetGammaTable, h, e, {red, green, blue});
}
HRESULT CScanner::StartScan(DWORD h, DWORD* e) { return NotServedYet(t::StartScan, h, e); }
HRESULT CScanner::StopScan(DWORD h, DWORD* e) { return NotServedYet(t::StopScan, h, e); }
// The unnamed DWORD is ignored, so a zero there is not told apart from any other value.
HRESULT CScanner::ReadScan(DWORD h, BYTE* buffer, DWORD, DWORD* e) { return NotServedYet(t::ReadScan, h, e, {buffer}); }
// Adds the `read` pointer to the list. This method does not set the count itself, so a caller
// should not take it as 0 after the call.
HRESULT CScanner::ReadScanEx(DWORD h, BYTE* buffer, DWORD, DWORD* read, DWORD* e)
{
    return NotServedYet(t::ReadScanEx, h, e, {buffer, read});
}

HRESULT CScanner::GetADFCapabilities(DWORD h, ADF_CAPABILITIES* caps, DWORD* e)
{
    // No record is fetched and no session copy is made on this path.
    return NotServedYet(t::GetADFCapabilities, h, e, {caps});
}
HRESULT CScanner::ADFPaperFeed(DWORD h, DWORD* e) { return NotServedYet(t::ADFPaperFeed, h, e); }
// The ready byte is not cleared here, so its content says nothing about the feeder after this
// call.
HRESULT CScanner::ADFIsReady(DWORD h, BYTE* ready, DWORD* e) { return NotServedYet(t::ADFIsReady, h, e, {ready}); }
HRESULT CScanner::GetADF2Capabilities(DWORD h, ADF2_CAPABILITIES* caps, DWORD* e)
{
    return NotServedYet(t::GetADF2Capabilities, h, e, {caps});
}
// The options are not looked at: 0, a known bit and an unknown bit all get the same answer.
HRESULT CScanner::SetADFOptions(DWORD h, DWORD, DWORD* e) { return NotServedYet(t::SetADFOptions, h, e); }
HRESULT CScanner::ADFEjectMedia(DWORD h, DWORD* e) { return NotServedYet(t::ADFEjectMedia, h, e); }
// Only the address of the length is passed; no feed request is recorded in the session here.
HRESULT CScanner::ADF2PaperFeed(DWORD h, DWORD* length, DWORD* e) { return NotServedYet(t::ADF2PaperFeed, h, e, {length}); }
HRESULT CScanner::GetADF3Capabilities(DWORD h, ADF3_CAPABILITIES* caps, DWORD* e)
{
    return NotServedYet(t::GetADF3Capabilities, h, e, {caps});
}
HRESULT CScanner::GetHWDuplexToggleState(DWORD h, BYTE* state, DWORD* e)
{
    return NotServedYet(t::GetHWDuplexToggleState, h, e, {state});
}
// The state comes by value and is ignored, whereas the getter above has a pointer to hand over.
HRESULT CScanner::SetHWDuplexToggleState(DWORD h, BYTE, DWORD* e) { return NotServedYet(t::SetHWDuplexToggleState, h, e); }
HRESULT CScanner::ADFStartJob(DWORD h, DWORD* e) { return NotServedYet(t::ADFStartJob, h, e); }
HRESULT CScanner::ADFEndJob(DWORD h, DWORD* e) { return NotServedYet(t::ADFEndJob, h, e); }

HRESULT CScanner::GetCompressionCapabilities(DWORD h, COMPRESSION_CAPABILITIES* caps, DWORD* e)
{
    // No limits are stored in the session here, so this call gives later option checks nothing to
    // work with.
    return NotServedYet(t::GetCompressionCapabilities, h, e, {caps});
}
HRESULT CScanner::SetCompressionType(DWORD h, DWORD, DWORD* e) { return NotServedYet(t::SetCompressionType, h, e); }
HRESULT CScanner::SetCompressionLongevity(DWORD h, DWORD, DWORD* e) { return NotServedYet(t::SetCompressionLongevity, h, e); }
// Neither the option nor its value is compared with a capability record.
HRESULT CScanner::SetCompressionOption(DWORD h, DWORD, DWORD, DWORD* e) { return NotServedYet(t::SetCompressionOption, h, e); }

// The tag and the place for the text are both listed, but the tag is not looked up: a known and an
// unknown tag are answered alike.
HRESULT CScanner::GetHWPropString(DWORD h, LPWSTR tag, LPWSTR* text, DWORD* e)
{
    return NotServedYet(t::GetHWPropString, h, e, {tag, text});
}
HRESULT CScanner::GetHWPropValue(DWORD h, LPWSTR tag, DWORD* value, DWORD* e)
{
    // As with the string form, `tag` counts only as a pointer and its characters are not read.
    return NotServedYet(t::GetHWPropValue, h, e, {tag, value});
}

HRESULT CScanner::GetControlPanelCapabilities(DWORD h, CONTROL_PANEL_CAPABILITIES* caps, DWORD* e)
{
    return NotServedYet(t::GetControlPanelCapabilities, h, e, {caps});
}
HRESULT CScanner::GetControlPanelValue(DWORD h, DWORD, DWORD* value, DWORD* e)
{
    // The variable's number is dropped, so an unsupported one is not singled out.
    return NotServedYet(t::GetControlPanelValue, h, e, {value});
}
HRESULT CScanner::SetControlPanelValue(DWORD h, DWORD, DWORD, DWORD* e) { return NotServedYet(t::SetControlPanelValue, h, e); }
HRESULT CScanner::SetCodePage(DWORD h, DWORD, DWORD* e) { return NotServedYet(t::SetCodePage, h, e); }
HRESULT CScanner::GetControlPanelString(DWORD h, DWORD, LPWSTR* text, DWORD* bytes, DWORD* e)
{
    // Both the string pointer and the byte count are outputs, and both are listed.
    return NotServedYet(t::GetControlPanelString, h, e, {text, bytes});
}
// The string is unnamed and absent from the list, unlike the tag of GetHWPropString, so a null
// string is not reported as a pointer error.
HRESULT CScanner::SetControlPanelString(DWORD h, DWORD, LPWSTR, DWORD, DWORD* e)
{
    return NotServedYet(t::SetControlPanelString, h, e);
}
HRESULT CScanner::SetControlPanelDestinationString(DWORD h, DWORD, LPWSTR, DWORD* e)
{
    // The index and the string are both ignored, so neither an index out of range nor a null
    // string changes the answer.
    return NotServedYet(t::SetControlPanelDestinationString, h, e);
}

// No reservation is recorded, so JobReleaseHW has nothing to pair with and does not depend on an
// earlier call.
HRESULT CScanner::JobReserveHW(DWORD h, DWORD, DWORD* e) { return NotServedYet(t::JobReserveHW, h, e); }
HRESULT CScanner::JobReleaseHW(DWORD h, DWORD* e) { return NotServedYet(t::JobReleaseHW, h, e); }
HRESULT CScanner::GetUserReadyToScanState(DWORD h, URS_STATE* state, DWORD* e)
{
    return NotServedYet(t::GetUserReadyToScanState, h, e, {state});
}
// URS_STATE is passed by value here and through a pointer in the getter, which is why only the
// getter lists it.
HRESULT CScanner::SetUserReadyToScanState(DWORD h, URS_STATE, DWORD* e) { return NotServedYet(t::SetUserReadyToScanState, h, e); }

HRESULT CScanner::GetSPFCapabilities(DWORD h, SPF_CAPABILITIES* caps, DWORD* e)
{
    return NotServedYet(t::GetSPFCapabilities, h, e, {caps});
}
// The unnamed DWORD is ignored; `data` is listed without any size, so only its address can be
// judged.
HRESULT CScanner::GetSPFData(DWORD h, DWORD, BYTE* data, DWORD* e) { return NotServedYet(t::GetSPFData, h, e, {data}); }

HRESULT CScanner::GetQPXCapabilities(DWORD h, QPX_CAPABILITIES* caps, DWORD* e)
{
    return NotServedYet(t::GetQPXCapabilities, h, e, {caps});
}
HRESULT CScanner::QPXIsReady(DWORD h, BYTE* ready, DWORD* e) { return NotServedYet(t::QPXIsReady, h, e, {ready}); }
HRESULT CScanner::QPXLampOn(DWORD h, DWORD* e) { return NotServedYet(t::QPXLampOn, h, e); }
HRESULT CScanner::QPXLampOff(DWORD h, DWORD* e) { return NotServedYet(t::QPXLampOff, h, e); }
HRESULT CScanner::GetQPXLampStatus(DWORD h, BYTE* lampOn, DWORD* e) { return NotServedYet(t::GetQPXLampStatus, h, e, {lampOn}); }
HRESULT CScanner::GetQPX3Capabilities(DWORD h, QPX3_CAPABILITIES* caps, DWORD* e)
{
    return NotServedYet(t::GetQPX3Capabilities, h, e, {caps});
}
HRESULT CScanner::GetTemplateCapabilities(DWORD h, WORD, TEMPLATE_CAPABILITIES* caps, DWORD* e)
{
    // The WORD argument is not passed on, so each value of it gets the same answer.
    return NotServedYet(t::GetTemplateCapabilities, h, e, {caps});
}
HRESULT CScanner::GetMediaCapabilities(DWORD h, WORD, MEDIA_CAPABILITIES* caps, DWORD* e)
{
    return NotServedYet(t::GetMediaCapabilities, h, e, {caps});
}
// `templ` is listed only as an address; this method stores no detected value in it.
HRESULT CScanner::TemplateDetect(DWORD h, WORD* templ, DWORD* e) { return NotServedYet(t::TemplateDetect, h, e, {templ}); }

HRESULT CScanner::GetResCapabilities(DWORD h, WORD, RES_CAPABILITIES* caps, DWORD* e)
{
    // The WORD is dropped here too, and the record is left as the caller passed it by this method.
    return NotServedYet(t::GetResCapabilities, h, e, {caps});
}
