// The capability exchange and its cache: the device is asked once per
// connection, and again only while the cached records look unread (a zero
// maximum resolution, or a record of the getter's own that is zero or
// missing). The getters copy a whole record into the caller's and never hand
// out a pointer into the cache.
#include <algorithm>
#include <cstring>
#include <span>

#include "diag/record_dumps.h"
#include "platform/process_ids.h"
#include "scanclient/nembro_scan.h"
#include "scanclient/nembro_scan_log.h"
#include "scanclient/owned_record.h"

namespace {

// The SPF file's encryption code for a file in the clear.
constexpr uint32_t kSpfNotEncrypted = 1;

// The file's characters; never null (a "%s" conversion and a copy read it).
const char* spfText(const _Nembro_String& file)
{
    return file.c_str() != nullptr ? file.c_str() : "";
}

// Copies the record byte for byte, so both pointers must be non-null and T must be a plain struct.
// The callers reach it only after the slot has been ensured and the exchange has succeeded.
template <class T>
void copyOut(T* to, const std::unique_ptr<T>& from)
{
    std::memcpy(to, from.get(), sizeof(T));
}

}  // namespace

// Fills the cached records from the device unless pd_got_caps says they are current. It never
// judges the records itself: a getter that finds them stale sets pd_got_caps to 0 first, and that
// is what makes this method ask again. Second generation devices go through CheckAndGetCap2 and,
// where offered, the extended 2x call; others go through CheckAndGetCap. Paths that get as far as
// SpfStep also set the flag and fetch the SPF file.
nembro_status NembroScan::CheckAndGetCapabilities()
{
    // This test comes before the page check below, so cached records are still served when a new
    // exchange would be refused.
    if (pd_got_caps != 0) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:CheckAndGetCapabilities DON'T need to get caps");
        return NEMBRO_SUCCESS;
    }
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:CheckAndGetCapabilities need to get caps");
    if (RefusedWhilePageOpen("CheckAndGetCapabilities")) return SCAN_STATUS_INVALID_STATE;
    // The translation writes into every record; one that a getter could
    // not replace is made here rather than written through a null pointer.
    nembro_status status = AllocateRecords();
    // Returning here leaves pd_got_caps at 0, so the next call tries the allocation and the
    // exchange again.
    if (status != NEMBRO_SUCCESS) return status;

    if (interfaces_.SecondGeneration()) {
        status = CheckAndGetCap2();
        if (status != NEMBRO_SUCCESS) {
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:CheckAndGetCap CheckAndGetCap2() != NEMBRO_SUCCESS  %d", status);
            return SpfStep(status);
        }
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:CheckAndGetCap pd_scan2Ex %x", interfaces_.pd_scan2Ex);
        // Only the exact value 1 leads to the extended call. Without it there are no resolution
        // lists per scan method, so each resolution record gets the legacy defaults and the status
        // is still the success of CheckAndGetCap2.
        if (interfaces_.pd_scan2Ex != 1) {
            NEMBRO_LOG(kNembroLogProgress,
                       "NembroScan:CheckAndGetCap Device doesn't support scancap2x, skip GetCapabilitiesEx call");
            FillDefaultResCaps(false);
            return SpfStep(status);
        }
        ScanCapabilities2x extended;
        const uint32_t result = interfaces_.pd_scanner2Ex.GetCapabilitiesEx(extended, pd_ev);
        // The exception is tested before the result, which is translated only when the call
        // completed without one.
        if (pd_ev.exception() != nullptr) {
            const nembro_status s = pd_ev.check_exception();
            NEMBRO_LOG(kNembroLogProgress,
                       "NembroScan:CheckAndGetCap2 GetCapabilitiesEx: pd_ev.check_exception() returnValue [%d]", s);
            // This return bypasses SpfStep, so pd_got_caps stays 0 and the next call repeats the
            // exchange from the first request.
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
        // The reply is kept as received before it is translated, so pd_scan_caps2x holds it
        // whatever ConvertCapabilities2xTicket returns.
        pd_scan_caps2x = extended;
        // The defaults must go in before the translation. In the other order they would overwrite
        // the flag, method number and counts that the translation may have set.
        FillDefaultResCaps(false);
        status = ConvertCapabilities2xTicket(extended);
        // The dump runs whatever status the translation gave, so the log also shows the records
        // after a failed one.
        for (uint32_t i = 0; i < kScanMethodCount; ++i) {
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:CheckAndGetCap ConvertCapabilities2xTicket scanmethod %d", i);
            DumpResCapabilities(pd_log.get(), pd_pResCaps[i].get(), kNembroLogRecords);
        }
        return SpfStep(status);
    }

    status = CheckAndGetCap();
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:CheckAndGetCap Dozudad1 device; don't need to check Dozudad2x");
    // A first generation device is never asked for the 2x capabilities, so the defaults are the
    // final content of these records here, not a base for a later translation.
    FillDefaultResCaps(true);
    return SpfStep(status);
}

// Ends an exchange: marks the cache as read, then makes sure the SPF file has been asked for. With
// a file already held, the status passed in is returned as it is. Otherwise the outcome of the
// file request decides the result.
nembro_status NembroScan::SpfStep(nembro_status status)
{
    // Set before the file is requested and not undone if that request fails, so a file error alone
    // does not make the next call repeat the capability exchange. The getters clear the flag again
    // when their records look unread.
    pd_got_caps = 1;
    // A file already held is kept even when the capabilities are being read again, so a stale
    // record does not cause a second transfer of the file.
    if (!pd_spf_file.is_null()) {
        NEMBRO_LOG(kNembroLogProgress,
                   "NembroScan:CheckAndGetCapabilities SPF:!pd_spf_file.is_null() length[%d] pd_spf_encryption [%d]",
                   pd_spf_file.length(), pd_spf_encryption);
        NEMBRO_LOG(kNembroLogSpf, "NembroScan:CheckAndGetCapabilities:  SPF: %s ", spfText(pd_spf_file));
        return status;
    }
    // The call fills both members directly, the file and its encryption code, which
    // GetSPFCapabilities and GetSPFData read later. That is why the failure paths below have to
    // put an empty string back.
    const uint32_t result = interfaces_.GetSpfFile(pd_spf_file, pd_spf_encryption, pd_ev);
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
    // A device without an SPF file is a normal case and must not fail the capability getters.
    // SCAN_STATUS_NOT_SUPPORTED therefore becomes NEMBRO_SUCCESS here, and the absence shows
    // later: GetSPFCapabilities and GetSPFData find pd_spf_file null and return
    // SCAN_STATUS_NOT_SUPPORTED themselves.
    return status == SCAN_STATUS_NOT_SUPPORTED ? NEMBRO_SUCCESS : status;
}

// Resets each scan method's resolution record to legacy values with both resolution counts at 0.
// The slots are dereferenced without a test, so AllocateRecords must have succeeded first. The
// flag changes only the log text.
void NembroScan::FillDefaultResCaps(bool firstGeneration)
{
    for (uint16_t i = 0; i < kScanMethodCount; ++i) {
        if (firstGeneration)
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:CheckAndGetCap Dozudad1 Fill pResCaps; scanmethod %d", i);
        else
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:CheckAndGetCap Fill pResCaps; scanmethod %d", i);
        RES_CAPABILITIES& res = *pd_pResCaps[i];
        res.dwUseLegacyValues = USE_LEGACY_VALUES;
        // The record's method number equals its slot index, which is also how GetResCapabilities
        // looks it up.
        res.wScanMethod = i;
        res.wDiscreteResolutionCount = 0;
        res.wContinuousResolutionCount = 0;
        DumpResCapabilities(pd_log.get(), &res, kNembroLogRecords);
    }
}

// Asks a second generation device for its capabilities and translates the reply into the cached
// records. Translation happens only after a clean reply, so an exception or a refusal leaves the
// cached records as they were.
nembro_status NembroScan::CheckAndGetCap2()
{
    ScanCapabilities2 caps;
    const uint32_t result = interfaces_.pd_scanner2.GetCapabilities(caps, pd_ev);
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

// The first generation counterpart of CheckAndGetCap2, with the same order of tests but its own
// interface, reply type and translation.
nembro_status NembroScan::CheckAndGetCap()
{
    ScanCapabilities caps;
    const uint32_t result = interfaces_.pd_scanner.GetCapabilities(caps, pd_ev);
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

// Gives 0 both for a missing scanner record and for one whose resolution is still 0, so the
// getters can treat the two cases alike as a cache that has not been read.
uint16_t NembroScan::ScannerMaximumX() const
{
    return pd_pScannerCap ? pd_pScannerCap->wMaximumXResolution : 0;
}

// Works like GetCachedRecord but has its own log lines and order of steps. The caller's record is
// written only on success. If the device itself reports a maximum X resolution of 0, each call
// clears the flag and asks again.
nembro_status NembroScan::GetScannerCapabilities(SCANNER_CAPABILITIES* caps)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetScannerCapabilities: entry");
    bool made = false;
    if (!EnsureRecord(pd_pScannerCap, made)) return SCAN_STATUS_NO_MEMORY;
    NEMBRO_LOG(kNembroLogDetail, "NembroScan:GetScannerCapabilities: wMaximumXResolution %ld", Wide(ScannerMaximumX()));
    if (ScannerMaximumX() == 0) {
        NEMBRO_LOG(kNembroLogDetail, "NembroScan:GetScannerCapabilities: wMaximumXResolution = 0 pd_got_caps %d",
                   pd_got_caps);
        pd_got_caps = 0;
    }
    nembro_status status = NEMBRO_SUCCESS;
    // CheckAndGetCapabilities makes the same test. Making it here as well limits the log line to
    // calls that need the device, and leaves status at success for the rest.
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

// The lines of a getter of the shape the ten share; null where it has none.
// The texts are the getters' own constants, each given the arguments its
// field states.
struct CapabilityGetter {
    // Logged (2) first; with `entryNamesThread` it takes the calling
    // thread's id twice.
    const char* entry;
    // When set, entry is used as a format and must hold two conversions for the thread id.
    // Otherwise it is printed as plain text.
    bool entryNamesThread = false;
    // The record at the index asked for missing: every slot is made anew
    // and the cache's validity left alone (the resolution records).
    bool remakesEverySlot = false;
    // Logged (error) with the status before a failed allocation returns.
    const char* noMemory = nullptr;
    // Logged at `level` with the maximum X resolutions of the scanner and
    // then of the first, second and third feeder records, `progressValues`
    // in all.
    const char* progress = nullptr;
    // Must equal the number of %ld conversions in progress. GetCachedRecord handles 1 to 4, and
    // any other value logs nothing.
    uint32_t progressValues = 0;
    // A test of the getter's own that marks the cache invalid before the
    // zero-resolution rule, logged (0x40) with pd_got_caps.
    bool (*ownStale)(const NembroScan&) = nullptr;
    // Needed whenever ownStale is set, because it is used as the format without a null test. It
    // takes one integer.
    const char* ownStaleLine = nullptr;
    // The zero-resolution rule's line, at `level`, with pd_got_caps.
    const char* zero;
    // Applies to both the progress line and the zero-resolution line.
    DWORD level = kNembroLogProgress;
    // Logged (error) with the status of a failed exchange.
    const char* error;
    // Logged (0x40) last; with `closingOnSuccessOnly` only after the copy.
    const char* closing = nullptr;
    bool closingOnSuccessOnly = false;
};

namespace {

using Getter = CapabilityGetter;

// Two values are logged, the scanner's maximum X resolution and then the feeder's, so
// progressValues is 2 to match the two %ld conversions.
const Getter kAdfGetter = {
    .entry = "NembroScan:GetAdfCapabilities: entry",
    .progress = "NembroScan:GetAdfCapabilities: wMaximumXResolution %ld ADF %ld",
    .progressValues = 2,
    .zero = "NembroScan:GetAdfCapabilities: wMaximumXResolution = 0 pd_got_caps %d",
    .error = "NembroScan:GetADFCapabilities: returnValue != NEMBRO_SUCCESS %d",
    .closing = "NembroScan:GetADFCapabilities",
    .closingOnSuccessOnly = true,
};
const Getter kAdf2Getter = {
    .entry = "NembroScan:GetAdf2Capabilities: entry",
    .progress = "NembroScan:GetAdf2Capabilities: wMaximumXResolution %ld ADF %ld ADF2 %ld",
    .progressValues = 3,
    .zero = "NembroScan:GetAdf2Capabilities: wMaximumXResolution = 0 pd_got_caps %d",
    .error = "NembroScan:GetAdf2Capabilities: returnValue != NEMBRO_SUCCESS %d",
    .closing = " ",
};
const Getter kAdf3Getter = {
    .entry = "NembroScan:GetAdf3Capabilities: entry",
    .progress = "NembroScan:GetAdf3Capabilities: wMaximumXResolution %ld ADF %ld ADF2 %ld ADF3 %ld",
    .progressValues = 4,
    .zero = "NembroScan:GetAdf3Capabilities: wMaximumXResolution = 0 pd_got_caps %d",
    .error = "NembroScan:GetADF3Capabilities: returnValue != NEMBRO_SUCCESS %d",
    .closing = " ",
};
// There is no closing line because GetControlPanelCapabilities logs the copied record itself after
// a success.
const Getter kControlPanelGetter = {
    .entry = "NembroScan:GetControlPanelCapabilities: entry",
    .progress = "NembroScan:GetControlPanelCapabilities: wMaximumXResolution %ld",
    .progressValues = 1,
    .zero = "NembroScan:GetControlPanelCapabilities: wMaximumXResolution = 0 pd_got_caps %d",
    .error = "NembroScan:GetControlPanelCapabilities: returnValue != NEMBRO_SUCCESS %d",
};
// The entry text has two conversions, one hexadecimal and one decimal, both filled with the same
// thread id.
const Getter kCompressionGetter = {
    .entry = "NembroScan:GetCompressionCapabilities: entry threadId 0x%x (%d)",
    .entryNamesThread = true,
    .progress = "NembroScan:GetCompressionCapabilities: after //CheckAndRunYTA wMaximumXResolution %ld ",
    .progressValues = 1,
    .zero = "NembroScan:GetCompressionCapabilities: wMaximumXResolution = 0 pd_got_caps %d",
    .error = "NembroScan:GetCompressionCapabilities: returnValue != NEMBRO_SUCCESS %d",
};
// Its own test is the same condition as the general zero-resolution rule, so both lines appear for
// a stale scanner record. With pd_got_caps at 1, the first line shows 1, the flag is cleared, and
// the second line shows 0.
const Getter kQpxGetter = {
    .entry = "NembroScan:GetQPXCapabilities: entry",
    .ownStale = [](const NembroScan& s) { return !s.pd_pScannerCap || s.pd_pScannerCap->wMaximumXResolution == 0; },
    .ownStaleLine = "NembroScan:GetQPXCapabilities: Scanner wMaximumXResolution = 0 pd_got_caps %d",
    .zero = "NembroScan:GetQPXCapabilities: wMaximumXResolution = 0 pd_got_caps %d",
    .error = "NembroScan:GetQPXCapabilities: returnValue != NEMBRO_SUCCESS %d",
    .closing = " ",
};
// The test reads pd_pQPX3Cap without a null check. It relies on GetCachedRecord having ensured the
// slot before calling it.
const Getter kQpx3Getter = {
    .entry = "NembroScan:GetQPX3Capabilities: entry",
    .ownStale = [](const NembroScan& s) { return s.pd_pQPX3Cap->wNumTemplates == 0; },
    .ownStaleLine = "NembroScan:GetQPX3HODCapabilities: wNumTemplates = 0 pd_got_caps %d",
    .zero = "NembroScan:GetQPX3Capabilities: wMaximumXResolution = 0 pd_got_caps %d",
    .error = "NembroScan:GetQPX3Capabilities: returnValue != NEMBRO_SUCCESS %d",
    .closing = " ",
};
// Both template records are tested whichever index was asked for, so a zero height in either one
// makes the whole cache stale. The test needs both slots to exist.
const Getter kTemplateGetter = {
    .entry = "NembroScan:GetQPX3HODCapabilities: entry",
    .noMemory = " NembroScan::GetQPX3HODCapabilities:err: insufficient resources2 %x",
    .ownStale = [](const NembroScan& s)
    { return s.pd_pTemplateCap[0]->dwMaximumHeight == 0 || s.pd_pTemplateCap[1]->dwMaximumHeight == 0; },
    .ownStaleLine = "NembroScan:GetQPX3HODCapabilities: dwMaximumHeight = 0 pd_got_caps %d",
    .zero = "NembroScan:GetQPX3HODCapabilities: wMaximumXResolution = 0 pd_got_caps %d",
    .error = "NembroScan:GetQPX3HODCapabilities: returnValue != NEMBRO_SUCCESS %d",
    .closing = " ",
};
// Follows the template getter's pattern, with each media record's own maximum X resolution as the
// sign that it was never filled.
const Getter kMediaGetter = {
    .entry = "NembroScan:GetQPX3MediaCapabilities: entry",
    .noMemory = " NembroScan::GetQPX3MediaCapabilities:err: insufficient resources2 %x",
    .ownStale = [](const NembroScan& s)
    { return s.pd_pMediaCap[0]->wMaximumXResolution == 0 || s.pd_pMediaCap[1]->wMaximumXResolution == 0; },
    .ownStaleLine = "NembroScan:GetQPX3MediaCapabilities: wMaximumXResolution = 0 pd_got_caps %d",
    .zero = "NembroScan:GetQPX3MediaCapabilities: wMaximumXResolution = 0 pd_got_caps %d",
    .error = "NembroScan:GetQPX3MediaCapabilities: returnValue != NEMBRO_SUCCESS %d",
    .closing = " ",
};
// The only getter here that logs its progress and zero-resolution lines at the detail level.
const Getter kResolutionGetter = {
    .entry = "NembroScan:GetResCapabilities: entry",
    .remakesEverySlot = true,
    .progress = "NembroScan:GetResCapabilities: wMaximumXResolution %ld",
    .progressValues = 1,
    .zero = "NembroScan:GetResCapabilities: wMaximumXResolution = 0 pd_got_caps %d",
    .level = kNembroLogDetail,
    .error = "NembroScan:GetResCapabilities: returnValue != NEMBRO_SUCCESS %d",
};

// The slots a getter fills: one record, or an array of them.
template <class T>
std::span<std::unique_ptr<T>> slotsOf(std::unique_ptr<T>& one)
{
    // Wraps a single slot as a span of length 1, so GetCachedRecord needs no separate path for it
    // and index 0 is the only one accepted.
    return {&one, 1};
}

template <class T, size_t N>
std::span<std::unique_ptr<T>> slotsOf(std::unique_ptr<T> (&many)[N])
{
    // The span takes its length from the declared array, so the index check in GetCachedRecord
    // follows any change of the array size.
    return many;
}

// Tolerates a missing record because the progress line also reads feeder records that the current
// getter has not ensured.
template <class T>
uint16_t maximumXOf(const std::unique_ptr<T>& record)
{
    return record ? record->wMaximumXResolution : 0;
}

}  // namespace

// Common path of the getters described by a CapabilityGetter. It checks the index, makes missing
// slots, runs the stale tests, lets CheckAndGetCapabilities refresh the cache if the flag was
// cleared, and copies the chosen record. The stale tests must follow the slot step, since they
// dereference the records, and precede the exchange, since clearing the flag is what triggers it.
// On failure the caller's record is left untouched.
template <class T>
nembro_status NembroScan::GetCachedRecord(const CapabilityGetter& g, std::span<std::unique_ptr<T>> slots, size_t index,
                                          T* caps)
{
    if (g.entryNamesThread) {
        const DWORD thread = GetCurrentThreadId();
        NEMBRO_LOG(kNembroLogEntry, g.entry, thread, thread);
    } else {
        NEMBRO_LOG(kNembroLogEntry, "%s", g.entry);
    }
    // Checked before any slot is read or made, so a bad index changes neither the records nor
    // pd_got_caps.
    if (index >= slots.size()) return SCAN_STATUS_INVALID_PARAMETER;
    if (g.remakesEverySlot) {
        // Only a missing record at the requested index triggers the remake. Gaps elsewhere in the
        // array are left alone.
        if (!slots[index]) {
            for (std::unique_ptr<T>& slot : slots) {
                slot.reset(new (std::nothrow) T{});
                if (!slot) return SCAN_STATUS_NO_MEMORY;
            }
        }
    } else {
        // Every slot is ensured, not just the requested one, because the template and media tests
        // read both of their records.
        for (std::unique_ptr<T>& slot : slots) {
            bool made = false;
            if (!EnsureRecord(slot, made)) {
                if (g.noMemory != nullptr) NEMBRO_LOG(kNembroLogError, g.noMemory, SCAN_STATUS_NO_MEMORY);
                return SCAN_STATUS_NO_MEMORY;
            }
            // A record made just now holds nothing from the device, so the cache can no longer
            // count as read even if the flag said so.
            if (made) pd_got_caps = 0;
        }
    }
    // The values are widened to long to match the %ld conversions in the progress texts.
    const long x[] = {Wide(ScannerMaximumX()), Wide(maximumXOf(pd_pADFCap)), Wide(maximumXOf(pd_pADF2Cap)),
                      Wide(maximumXOf(pd_pADF3Cap))};
    // The number of arguments passed has to match the format text, hence one case per count. A
    // getter without a progress text is mapped to 0 and logs nothing.
    switch (g.progress != nullptr ? g.progressValues : 0) {
    case 1: NEMBRO_LOG(g.level, g.progress, x[0]); break;
    case 2: NEMBRO_LOG(g.level, g.progress, x[0], x[1]); break;
    case 3: NEMBRO_LOG(g.level, g.progress, x[0], x[1], x[2]); break;
    case 4: NEMBRO_LOG(g.level, g.progress, x[0], x[1], x[2], x[3]); break;
    default: break;
    }
    if (g.ownStale != nullptr && g.ownStale(*this)) {
        NEMBRO_LOG(kNembroLogProgress, g.ownStaleLine, pd_got_caps);
        pd_got_caps = 0;
    }
    if (ScannerMaximumX() == 0) {
        NEMBRO_LOG(g.level, g.zero, pd_got_caps);
        pd_got_caps = 0;
    }
    // Called unconditionally: if neither a new slot nor a stale test cleared the flag, it returns
    // success at once and the copy comes from the cache.
    const nembro_status status = CheckAndGetCapabilities();
    if (status == NEMBRO_SUCCESS) copyOut(caps, slots[index]);
    else NEMBRO_LOG(kNembroLogError, g.error, status);
    // With closingOnSuccessOnly unset, the closing line is written after a failed exchange too.
    // The early returns above skip it.
    if (g.closing != nullptr && (status == NEMBRO_SUCCESS || !g.closingOnSuccessOnly))
        NEMBRO_LOG(kNembroLogProgress, "%s", g.closing);
    return status;
}

nembro_status NembroScan::GetAdfCapabilities(ADF_CAPABILITIES* caps)
{
    return GetCachedRecord(kAdfGetter, slotsOf(pd_pADFCap), 0, caps);
}

nembro_status NembroScan::GetAdf2Capabilities(ADF2_CAPABILITIES* caps)
{
    return GetCachedRecord(kAdf2Getter, slotsOf(pd_pADF2Cap), 0, caps);
}

nembro_status NembroScan::GetAdf3Capabilities(ADF3_CAPABILITIES* caps)
{
    return GetCachedRecord(kAdf3Getter, slotsOf(pd_pADF3Cap), 0, caps);
}

// The record is logged from the caller's copy, so this may happen only after a success, when
// GetCachedRecord has filled it.
nembro_status NembroScan::GetControlPanelCapabilities(CONTROL_PANEL_CAPABILITIES* caps)
{
    const nembro_status status = GetCachedRecord(kControlPanelGetter, slotsOf(pd_pControlPanelCap), 0, caps);
    if (status == NEMBRO_SUCCESS) LogControlPanel(caps);
    return status;
}

nembro_status NembroScan::GetCompressionCapabilities(COMPRESSION_CAPABILITIES* caps)
{
    return GetCachedRecord(kCompressionGetter, slotsOf(pd_pCompressionCap), 0, caps);
}

nembro_status NembroScan::GetQPXCapabilities(QPX_CAPABILITIES* caps)
{
    return GetCachedRecord(kQpxGetter, slotsOf(pd_pQPXCap), 0, caps);
}

nembro_status NembroScan::GetQPX3Capabilities(QPX3_CAPABILITIES* caps)
{
    return GetCachedRecord(kQpx3Getter, slotsOf(pd_pQPX3Cap), 0, caps);
}

// A negative index wraps past the slots and is refused as any other.
nembro_status NembroScan::GetQPX3HODCapabilities(TEMPLATE_CAPABILITIES* caps, int32_t index)
{
    // For example, -1 becomes the largest size_t value, fails the slots.size() test and gives
    // SCAN_STATUS_INVALID_PARAMETER.
    return GetCachedRecord(kTemplateGetter, slotsOf(pd_pTemplateCap), static_cast<size_t>(index), caps);
}

// The index goes through the same conversion to size_t as in GetQPX3HODCapabilities, so negative
// values are refused here as well.
nembro_status NembroScan::GetQPX3MediaCapabilities(MEDIA_CAPABILITIES* caps, int32_t index)
{
    return GetCachedRecord(kMediaGetter, slotsOf(pd_pMediaCap), static_cast<size_t>(index), caps);
}

// The scan method is used directly as the slot index, and a value at or past the number of slots
// is refused.
nembro_status NembroScan::GetResCapabilities(uint16_t wScanMethod, RES_CAPABILITIES* caps)
{
    return GetCachedRecord(kResolutionGetter, slotsOf(pd_pResCaps), wScanMethod, caps);
}

// Describes the SPF file without copying it. There is no cached record behind this getter: it
// refreshes the capabilities if needed, since that is when the file is fetched, then answers from
// pd_spf_file and pd_spf_encryption.
nembro_status NembroScan::GetSPFCapabilities(SPF_CAPABILITIES* caps)
{
    const DWORD thread = GetCurrentThreadId();
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetSPFCapabilities: entry threadId 0x%x (%d)", static_cast<unsigned>(thread),
               static_cast<int>(thread));
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:SPF_CAPABILITIES: after //CheckAndRunYTA wMaximumXResolution %ld ",
               Wide(ScannerMaximumX()));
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
    // A successful status does not mean a file exists, because SpfStep reports success for a
    // device that does not support one. This test tells the two apart.
    if (pd_spf_file.is_null()) {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetSPFCapabilities: pd_spf_file.is_null() pSPFcaps->dwSPFsize %d",
                   static_cast<int>(caps->dwSPFsize));
        return SCAN_STATUS_NOT_SUPPORTED;
    }
    // byEncrypted is written only for an encryption code other than kSpfNotEncrypted; otherwise it
    // keeps the value the caller put there.
    if (pd_spf_encryption != kSpfNotEncrypted) caps->byEncrypted = 1;
    caps->dwSPFsize = pd_spf_file.length();
    NEMBRO_LOG(kNembroLogProgress,
               "NembroScan:GetSPFCapabilities: got spf file pSPFcaps->dwSPFsize %d pd_spf_encryption %d",
               static_cast<int>(caps->dwSPFsize), pd_spf_encryption);
    return NEMBRO_SUCCESS;
}

// Copies up to dwSize bytes of the SPF file into the caller's buffer, which must have room for
// that many. The number copied is not returned, so a caller learns the file's length from
// dwSPFsize in GetSPFCapabilities.
nembro_status NembroScan::GetSPFData(uint32_t dwSize, BYTE* buffer)
{
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetSPFData: after //CheckAndRunYTA wMaximumXResolution %ld ",
               Wide(ScannerMaximumX()));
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
    // With a file of 300 bytes, a dwSize of 1000 copies 300 and a dwSize of 100 copies the first
    // 100. No terminator is added. If the string has no characters, n is 0 and spfText still
    // supplies a valid source pointer.
    std::memcpy(buffer, spfText(pd_spf_file), n);
    return NEMBRO_SUCCESS;
}
