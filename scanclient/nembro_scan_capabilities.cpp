// The capability exchange and its cache: the device is asked once per
// connection, and again only while the cached records look unread (a zero
// maximum resolution, or a record of the getter's own that is zero or
// missing). The getters copy a whole record into the caller's and never hand
// out a pointer into the cache.
#include <algorithm>
#include <cstring>

#include "diag/record_dumps.h"
#include "platform/process_ids.h"
#include "scanclient/nembro_scan.h"
#include "scanclient/nembro_scan_log.h"
#include "scanclient/page_open.h"
#include "scanclient/owned_record.h"

namespace {

// The SPF file's encryption code for a file in the clear.
constexpr uint32_t kSpfNotEncrypted = 1;

// The file's characters; never null (a "%s" conversion and a copy read it).
const char* spfText(const _Nembro_String& file)
{
    return file.c_str() != nullptr ? file.c_str() : "";
}

template <class T>
void copyOut(T* to, const std::unique_ptr<T>& from)
{
    std::memcpy(to, from.get(), sizeof(T));
}

long wide(uint32_t value)
{
    return static_cast<long>(value);
}

}  // namespace

nembro_status NembroScan::CheckAndGetCapabilities()
{
    if (pd_got_caps != 0) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:CheckAndGetCapabilities DON'T need to get caps");
        return NEMBRO_SUCCESS;
    }
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:CheckAndGetCapabilities need to get caps");
    if (RefusedWhilePageOpen(*this, "CheckAndGetCapabilities")) return SCAN_STATUS_INVALID_STATE;
    // The translation writes into every record; one that a getter could
    // not replace is made here rather than written through a null pointer.
    nembro_status status = AllocateRecords();
    if (status != NEMBRO_SUCCESS) return status;

    if (pd_scan2 == 1) {
        status = CheckAndGetCap2();
        if (status != NEMBRO_SUCCESS) {
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:CheckAndGetCap CheckAndGetCap2() != NEMBRO_SUCCESS  %d", status);
            return SpfStep(status);
        }
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:CheckAndGetCap pd_scan2Ex %x", pd_scan2Ex);
        if (pd_scan2Ex != 1) {
            NEMBRO_LOG(kNembroLogProgress,
                       "NembroScan:CheckAndGetCap Device doesn't support scancap2x, skip GetCapabilitiesEx call");
            FillDefaultResCaps(false);
            return SpfStep(status);
        }
        ScanCapabilities2x extended;
        const uint32_t result = pd_scanner2Ex.GetCapabilitiesEx(extended, pd_ev);
        if (pd_ev.exception() != nullptr) {
            const nembro_status s = pd_ev.check_exception();
            NEMBRO_LOG(kNembroLogProgress,
                       "NembroScan:CheckAndGetCap2 GetCapabilitiesEx: pd_ev.check_exception() returnValue [%d]", s);
            return s;
        }
        status = DeviceStatus(result);
        if (status != NEMBRO_SUCCESS) {
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:CheckAndGetCap GetCapabilitiesEx return != NEMBRO_SUCCESS  %d",
                       status);
            return SpfStep(status);
        }
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:CheckAndGetCap mayNeedRealignment %d",
                   extended.mayNeedRealignment());
        pd_scan_caps2x = extended;
        FillDefaultResCaps(false);
        status = ConvertCapabilities2xTicket(extended);
        for (uint32_t i = 0; i < kScanMethodCount; ++i) {
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:CheckAndGetCap ConvertCapabilities2xTicket scanmethod %d", i);
            DumpResCapabilities(pd_log.get(), pd_pResCaps[i].get(), kNembroLogRecords);
        }
        return SpfStep(status);
    }

    status = CheckAndGetCap();
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:CheckAndGetCap Dozudad1 device; don't need to check Dozudad2x");
    FillDefaultResCaps(true);
    return SpfStep(status);
}

nembro_status NembroScan::SpfStep(nembro_status status)
{
    pd_got_caps = 1;
    if (!pd_spf_file.is_null()) {
        NEMBRO_LOG(kNembroLogProgress,
                   "NembroScan:CheckAndGetCapabilities SPF:!pd_spf_file.is_null() length[%d] pd_spf_encryption [%d]",
                   pd_spf_file.length(), pd_spf_encryption);
        NEMBRO_LOG(kNembroLogSpf, "NembroScan:CheckAndGetCapabilities:  SPF: %s ", spfText(pd_spf_file));
        return status;
    }
    const uint32_t result = pd_scan2 == 1 ? pd_scanner2.GetSpfFile(pd_spf_file, pd_spf_encryption, pd_ev)
                                          : pd_scanner.GetSpfFile(pd_spf_file, pd_spf_encryption, pd_ev);
    if (pd_ev.exception() != nullptr) {
        pd_spf_file = _Nembro_String();
        const nembro_status s = pd_ev.check_exception();
        NEMBRO_LOG(kNembroLogProgress,
                   "NembroScan:CheckAndGetCapabilities SPF: pd_ev.check_exception() returnValue [%d] but ignore it", s);
        return s;
    }
    status = DeviceStatus(result);
    if (status == NEMBRO_SUCCESS) {
        NEMBRO_LOG(kNembroLogProgress,
                   "NembroScan:CheckAndGetCapabilities SPF: ReadFile length[%d] pd_spf_encryption [%d]",
                   pd_spf_file.length(), pd_spf_encryption);
        return NEMBRO_SUCCESS;
    }
    // A refusal carries no file, whatever the reply held.
    pd_spf_file = _Nembro_String();
    NEMBRO_LOG(kNembroLogProgress,
               "NembroScan:CheckAndGetCapabilities SPF:retValue [%d] (if 4, spf is not supported) but thats OK", status);
    return status == SCAN_STATUS_NOT_SUPPORTED ? NEMBRO_SUCCESS : status;
}

void NembroScan::FillDefaultResCaps(bool firstGeneration)
{
    for (uint16_t i = 0; i < kScanMethodCount; ++i) {
        if (firstGeneration)
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:CheckAndGetCap Dozudad1 Fill pResCaps; scanmethod %d", i);
        else
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:CheckAndGetCap Fill pResCaps; scanmethod %d", i);
        RES_CAPABILITIES& res = *pd_pResCaps[i];
        res.dwUseLegacyValues = USE_LEGACY_VALUES;
        res.wScanMethod = i;
        res.wDiscreteResolutionCount = 0;
        res.wContinuousResolutionCount = 0;
        DumpResCapabilities(pd_log.get(), &res, kNembroLogRecords);
    }
}

nembro_status NembroScan::CheckAndGetCap2()
{
    ScanCapabilities2 caps;
    const uint32_t result = pd_scanner2.GetCapabilities(caps, pd_ev);
    if (pd_ev.exception() != nullptr) {
        const nembro_status s = pd_ev.check_exception();
        NEMBRO_LOG(kNembroLogProgress,
                   "NembroScan:CheckAndGetCap2 GetCapabilities: pd_ev.check_exception() returnValue [%d]", s);
        return s;
    }
    const nembro_status status = DeviceStatus(result);
    if (status == NEMBRO_SUCCESS) return ConvertCapabilitiesTicket2(caps);
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:CheckAndGetCap2 Fatal Error getting Capabilities %d", status);
    return status;
}

nembro_status NembroScan::CheckAndGetCap()
{
    ScanCapabilities caps;
    const uint32_t result = pd_scanner.GetCapabilities(caps, pd_ev);
    if (pd_ev.exception() != nullptr) {
        const nembro_status s = pd_ev.check_exception();
        NEMBRO_LOG(kNembroLogProgress,
                   "NembroScan:CheckAndGetCap GetCapabilities: pd_ev.check_exception() returnValue [%d]", s);
        return s;
    }
    const nembro_status status = DeviceStatus(result);
    if (status == NEMBRO_SUCCESS) return ConvertCapabilitiesTicket(caps);
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:CheckAndGetCap Fatal Error getting Capabilities %d", status);
    return status;
}

uint16_t NembroScan::ScannerMaximumX() const
{
    return pd_pScannerCap ? pd_pScannerCap->wMaximumXResolution : 0;
}

nembro_status NembroScan::GetScannerCapabilities(SCANNER_CAPABILITIES* caps)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetScannerCapabilities: entry");
    bool made = false;
    if (!EnsureRecord(pd_pScannerCap, made)) return SCAN_STATUS_NO_MEMORY;
    NEMBRO_LOG(kNembroLogDetail, "NembroScan:GetScannerCapabilities: wMaximumXResolution %ld", wide(ScannerMaximumX()));
    if (ScannerMaximumX() == 0) {
        NEMBRO_LOG(kNembroLogDetail, "NembroScan:GetScannerCapabilities: wMaximumXResolution = 0 pd_got_caps %d",
                   pd_got_caps);
        pd_got_caps = 0;
    }
    nembro_status status = NEMBRO_SUCCESS;
    if (pd_got_caps == 0) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetScannerCapabilities: we need caps from device");
        status = CheckAndGetCapabilities();
    }
    if (status == NEMBRO_SUCCESS) {
        copyOut(caps, pd_pScannerCap);
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetScannerCapabilities exit pd_got_caps %d", pd_got_caps);
    } else {
        NEMBRO_LOG(kNembroLogError, "NembroScan:GetScannerCapabilities: returnValue != NEMBRO_SUCCESS %d", status);
    }
    return status;
}

nembro_status NembroScan::GetAdfCapabilities(ADF_CAPABILITIES* caps)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetAdfCapabilities: entry");
    bool made = false;
    if (!EnsureRecord(pd_pADFCap, made)) return SCAN_STATUS_NO_MEMORY;
    if (made) pd_got_caps = 0;
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetAdfCapabilities: wMaximumXResolution %ld ADF %ld",
               wide(ScannerMaximumX()), wide(pd_pADFCap->wMaximumXResolution));
    if (ScannerMaximumX() == 0) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetAdfCapabilities: wMaximumXResolution = 0 pd_got_caps %d",
                   pd_got_caps);
        pd_got_caps = 0;
    }
    const nembro_status status = CheckAndGetCapabilities();
    if (status != NEMBRO_SUCCESS) {
        NEMBRO_LOG(kNembroLogError, "NembroScan:GetADFCapabilities: returnValue != NEMBRO_SUCCESS %d", status);
        return status;
    }
    copyOut(caps, pd_pADFCap);
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetADFCapabilities");
    return status;
}

nembro_status NembroScan::GetAdf2Capabilities(ADF2_CAPABILITIES* caps)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetAdf2Capabilities: entry");
    bool made = false;
    if (!EnsureRecord(pd_pADF2Cap, made)) return SCAN_STATUS_NO_MEMORY;
    if (made) pd_got_caps = 0;
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetAdf2Capabilities: wMaximumXResolution %ld ADF %ld ADF2 %ld",
               wide(ScannerMaximumX()), wide(pd_pADFCap ? pd_pADFCap->wMaximumXResolution : 0),
               wide(pd_pADF2Cap->wMaximumXResolution));
    if (ScannerMaximumX() == 0) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetAdf2Capabilities: wMaximumXResolution = 0 pd_got_caps %d",
                   pd_got_caps);
        pd_got_caps = 0;
    }
    const nembro_status status = CheckAndGetCapabilities();
    if (status == NEMBRO_SUCCESS) copyOut(caps, pd_pADF2Cap);
    else NEMBRO_LOG(kNembroLogError, "NembroScan:GetAdf2Capabilities: returnValue != NEMBRO_SUCCESS %d", status);
    NEMBRO_LOG(kNembroLogProgress, " ");
    return status;
}

nembro_status NembroScan::GetAdf3Capabilities(ADF3_CAPABILITIES* caps)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetAdf3Capabilities: entry");
    bool made = false;
    if (!EnsureRecord(pd_pADF3Cap, made)) return SCAN_STATUS_NO_MEMORY;
    if (made) pd_got_caps = 0;
    NEMBRO_LOG(kNembroLogProgress,
               "NembroScan:GetAdf3Capabilities: wMaximumXResolution %ld ADF %ld ADF2 %ld ADF3 %ld",
               wide(ScannerMaximumX()), wide(pd_pADFCap ? pd_pADFCap->wMaximumXResolution : 0),
               wide(pd_pADF2Cap ? pd_pADF2Cap->wMaximumXResolution : 0), wide(pd_pADF3Cap->wMaximumXResolution));
    if (ScannerMaximumX() == 0) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetAdf3Capabilities: wMaximumXResolution = 0 pd_got_caps %d",
                   pd_got_caps);
        pd_got_caps = 0;
    }
    const nembro_status status = CheckAndGetCapabilities();
    if (status == NEMBRO_SUCCESS) copyOut(caps, pd_pADF3Cap);
    else NEMBRO_LOG(kNembroLogError, "NembroScan:GetADF3Capabilities: returnValue != NEMBRO_SUCCESS %d", status);
    NEMBRO_LOG(kNembroLogProgress, " ");
    return status;
}

nembro_status NembroScan::GetControlPanelCapabilities(CONTROL_PANEL_CAPABILITIES* caps)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetControlPanelCapabilities: entry");
    bool made = false;
    if (!EnsureRecord(pd_pControlPanelCap, made)) return SCAN_STATUS_NO_MEMORY;
    if (made) pd_got_caps = 0;
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetControlPanelCapabilities: wMaximumXResolution %ld",
               wide(ScannerMaximumX()));
    if (ScannerMaximumX() == 0) {
        NEMBRO_LOG(kNembroLogProgress,
                   "NembroScan:GetControlPanelCapabilities: wMaximumXResolution = 0 pd_got_caps %d", pd_got_caps);
        pd_got_caps = 0;
    }
    const nembro_status status = CheckAndGetCapabilities();
    if (status != NEMBRO_SUCCESS) {
        NEMBRO_LOG(kNembroLogError, "NembroScan:GetControlPanelCapabilities: returnValue != NEMBRO_SUCCESS %d",
                   status);
        return status;
    }
    copyOut(caps, pd_pControlPanelCap);
    LogControlPanel(caps);
    return status;
}

nembro_status NembroScan::GetCompressionCapabilities(COMPRESSION_CAPABILITIES* caps)
{
    const DWORD thread = GetCurrentThreadId();
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetCompressionCapabilities: entry threadId 0x%x (%d)", thread, thread);
    bool made = false;
    if (!EnsureRecord(pd_pCompressionCap, made)) return SCAN_STATUS_NO_MEMORY;
    if (made) pd_got_caps = 0;
    NEMBRO_LOG(kNembroLogProgress,
               "NembroScan:GetCompressionCapabilities: after //CheckAndRunYTA wMaximumXResolution %ld ",
               wide(ScannerMaximumX()));
    if (ScannerMaximumX() == 0) {
        NEMBRO_LOG(kNembroLogProgress,
                   "NembroScan:GetCompressionCapabilities: wMaximumXResolution = 0 pd_got_caps %d", pd_got_caps);
        pd_got_caps = 0;
    }
    const nembro_status status = CheckAndGetCapabilities();
    if (status == NEMBRO_SUCCESS) copyOut(caps, pd_pCompressionCap);
    else NEMBRO_LOG(kNembroLogError, "NembroScan:GetCompressionCapabilities: returnValue != NEMBRO_SUCCESS %d", status);
    return status;
}

nembro_status NembroScan::GetQPXCapabilities(QPX_CAPABILITIES* caps)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetQPXCapabilities: entry");
    bool made = false;
    if (!EnsureRecord(pd_pQPXCap, made)) return SCAN_STATUS_NO_MEMORY;
    if (made) pd_got_caps = 0;
    if (ScannerMaximumX() == 0) {
        NEMBRO_LOG(kNembroLogProgress,
                   "NembroScan:GetQPXCapabilities: Scanner wMaximumXResolution = 0 pd_got_caps %d", pd_got_caps);
        pd_got_caps = 0;
    }
    if (ScannerMaximumX() == 0) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetQPXCapabilities: wMaximumXResolution = 0 pd_got_caps %d",
                   pd_got_caps);
        pd_got_caps = 0;
    }
    const nembro_status status = CheckAndGetCapabilities();
    if (status == NEMBRO_SUCCESS) copyOut(caps, pd_pQPXCap);
    else NEMBRO_LOG(kNembroLogError, "NembroScan:GetQPXCapabilities: returnValue != NEMBRO_SUCCESS %d", status);
    NEMBRO_LOG(kNembroLogProgress, " ");
    return status;
}

nembro_status NembroScan::GetQPX3Capabilities(QPX3_CAPABILITIES* caps)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetQPX3Capabilities: entry");
    bool made = false;
    if (!EnsureRecord(pd_pQPX3Cap, made)) return SCAN_STATUS_NO_MEMORY;
    if (made) pd_got_caps = 0;
    if (pd_pQPX3Cap->wNumTemplates == 0) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetQPX3HODCapabilities: wNumTemplates = 0 pd_got_caps %d",
                   pd_got_caps);
        pd_got_caps = 0;
    }
    if (ScannerMaximumX() == 0) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetQPX3Capabilities: wMaximumXResolution = 0 pd_got_caps %d",
                   pd_got_caps);
        pd_got_caps = 0;
    }
    const nembro_status status = CheckAndGetCapabilities();
    if (status == NEMBRO_SUCCESS) copyOut(caps, pd_pQPX3Cap);
    else NEMBRO_LOG(kNembroLogError, "NembroScan:GetQPX3Capabilities: returnValue != NEMBRO_SUCCESS %d", status);
    NEMBRO_LOG(kNembroLogProgress, " ");
    return status;
}

nembro_status NembroScan::GetQPX3HODCapabilities(TEMPLATE_CAPABILITIES* caps, int32_t index)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetQPX3HODCapabilities: entry");
    if (index < 0 || index >= static_cast<int32_t>(kTemplateCount)) return SCAN_STATUS_INVALID_PARAMETER;
    bool made = false;
    for (std::unique_ptr<TEMPLATE_CAPABILITIES>& slot : pd_pTemplateCap) {
        if (!EnsureRecord(slot, made)) {
            NEMBRO_LOG(kNembroLogError, " NembroScan::GetQPX3HODCapabilities:err: insufficient resources2 %x",
                       SCAN_STATUS_NO_MEMORY);
            return SCAN_STATUS_NO_MEMORY;
        }
        if (made) pd_got_caps = 0;
    }
    if (pd_pTemplateCap[0]->dwMaximumHeight == 0 || pd_pTemplateCap[1]->dwMaximumHeight == 0) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetQPX3HODCapabilities: dwMaximumHeight = 0 pd_got_caps %d",
                   pd_got_caps);
        pd_got_caps = 0;
    }
    if (ScannerMaximumX() == 0) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetQPX3HODCapabilities: wMaximumXResolution = 0 pd_got_caps %d",
                   pd_got_caps);
        pd_got_caps = 0;
    }
    const nembro_status status = CheckAndGetCapabilities();
    if (status == NEMBRO_SUCCESS) copyOut(caps, pd_pTemplateCap[index]);
    else NEMBRO_LOG(kNembroLogError, "NembroScan:GetQPX3HODCapabilities: returnValue != NEMBRO_SUCCESS %d", status);
    NEMBRO_LOG(kNembroLogProgress, " ");
    return status;
}

nembro_status NembroScan::GetQPX3MediaCapabilities(MEDIA_CAPABILITIES* caps, int32_t index)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetQPX3MediaCapabilities: entry");
    if (index < 0 || index >= static_cast<int32_t>(kTemplateCount)) return SCAN_STATUS_INVALID_PARAMETER;
    bool made = false;
    for (std::unique_ptr<MEDIA_CAPABILITIES>& slot : pd_pMediaCap) {
        if (!EnsureRecord(slot, made)) {
            NEMBRO_LOG(kNembroLogError, " NembroScan::GetQPX3MediaCapabilities:err: insufficient resources2 %x",
                       SCAN_STATUS_NO_MEMORY);
            return SCAN_STATUS_NO_MEMORY;
        }
        if (made) pd_got_caps = 0;
    }
    if (pd_pMediaCap[0]->wMaximumXResolution == 0 || pd_pMediaCap[1]->wMaximumXResolution == 0) {
        NEMBRO_LOG(kNembroLogProgress,
                   "NembroScan:GetQPX3MediaCapabilities: wMaximumXResolution = 0 pd_got_caps %d", pd_got_caps);
        pd_got_caps = 0;
    }
    if (ScannerMaximumX() == 0) {
        NEMBRO_LOG(kNembroLogProgress,
                   "NembroScan:GetQPX3MediaCapabilities: wMaximumXResolution = 0 pd_got_caps %d", pd_got_caps);
        pd_got_caps = 0;
    }
    const nembro_status status = CheckAndGetCapabilities();
    if (status == NEMBRO_SUCCESS) copyOut(caps, pd_pMediaCap[index]);
    else NEMBRO_LOG(kNembroLogError, "NembroScan:GetQPX3MediaCapabilities: returnValue != NEMBRO_SUCCESS %d", status);
    NEMBRO_LOG(kNembroLogProgress, " ");
    return status;
}

nembro_status NembroScan::GetResCapabilities(uint16_t wScanMethod, RES_CAPABILITIES* caps)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetResCapabilities: entry");
    if (wScanMethod >= kScanMethodCount) return SCAN_STATUS_INVALID_PARAMETER;
    if (!pd_pResCaps[wScanMethod]) {
        for (std::unique_ptr<RES_CAPABILITIES>& slot : pd_pResCaps) {
            slot.reset(new (std::nothrow) RES_CAPABILITIES{});
            if (!slot) return SCAN_STATUS_NO_MEMORY;
        }
    }
    NEMBRO_LOG(kNembroLogDetail, "NembroScan:GetResCapabilities: wMaximumXResolution %ld", wide(ScannerMaximumX()));
    if (ScannerMaximumX() == 0) {
        NEMBRO_LOG(kNembroLogDetail, "NembroScan:GetResCapabilities: wMaximumXResolution = 0 pd_got_caps %d",
                   pd_got_caps);
        pd_got_caps = 0;
    }
    const nembro_status status = CheckAndGetCapabilities();
    if (status == NEMBRO_SUCCESS) copyOut(caps, pd_pResCaps[wScanMethod]);
    else NEMBRO_LOG(kNembroLogError, "NembroScan:GetResCapabilities: returnValue != NEMBRO_SUCCESS %d", status);
    return status;
}

nembro_status NembroScan::GetSPFCapabilities(SPF_CAPABILITIES* caps)
{
    const DWORD thread = GetCurrentThreadId();
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetSPFCapabilities: entry threadId 0x%x (%d)", thread, thread);
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:SPF_CAPABILITIES: after //CheckAndRunYTA wMaximumXResolution %ld ",
               wide(ScannerMaximumX()));
    if (ScannerMaximumX() == 0) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetSPFCapabilities: wMaximumXResolution = 0 pd_got_caps %d",
                   pd_got_caps);
        pd_got_caps = 0;
    }
    const nembro_status status = CheckAndGetCapabilities();
    if (status != NEMBRO_SUCCESS) {
        NEMBRO_LOG(kNembroLogError, "NembroScan:GetSPFCapabilities: returnValue != NEMBRO_SUCCESS %d", status);
        return status;
    }
    if (pd_spf_file.is_null()) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetSPFCapabilities: pd_spf_file.is_null() pSPFcaps->dwSPFsize %d",
                   caps->dwSPFsize);
        return SCAN_STATUS_NOT_SUPPORTED;
    }
    if (pd_spf_encryption != kSpfNotEncrypted) caps->byEncrypted = 1;
    caps->dwSPFsize = pd_spf_file.length();
    NEMBRO_LOG(kNembroLogProgress,
               "NembroScan:GetSPFCapabilities: got spf file pSPFcaps->dwSPFsize %d pd_spf_encryption %d",
               caps->dwSPFsize, pd_spf_encryption);
    return NEMBRO_SUCCESS;
}

nembro_status NembroScan::GetSPFData(uint32_t dwSize, BYTE* buffer)
{
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetSPFData: after //CheckAndRunYTA wMaximumXResolution %ld ",
               wide(ScannerMaximumX()));
    if (ScannerMaximumX() == 0) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetSPFData: wMaximumXResolution = 0 pd_got_caps %d", pd_got_caps);
        pd_got_caps = 0;
    }
    const nembro_status status = CheckAndGetCapabilities();
    if (status != NEMBRO_SUCCESS) {
        NEMBRO_LOG(kNembroLogError, "NembroScan:GetSPFData: returnValue != NEMBRO_SUCCESS %d", status);
        return status;
    }
    if (pd_spf_file.is_null()) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetSPFData: pd_spf_file.is_null() dwSize %d", dwSize);
        return SCAN_STATUS_NOT_SUPPORTED;
    }
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetSPFData: copy spf !pd_spf_file.is_null()  dwSize %d", dwSize);
    // The file has no bytes past its end: a larger buffer gets the whole file.
    const uint32_t n = pd_spf_file.c_str() != nullptr ? std::min(dwSize, pd_spf_file.length()) : 0;
    std::memcpy(buffer, spfText(pd_spf_file), n);
    return NEMBRO_SUCCESS;
}
