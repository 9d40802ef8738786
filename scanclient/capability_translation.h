// The capability translation both generations run: the scanner record from
// the platen, the duplex limits, the feeder records and the compression
// offer, written once over a generation's traits record. The traits give the
// accessors by which the generations' answers differ (window, feeder
// properties, resolutions, quality range) and the log lines that differ in
// more than the method's generation suffix; every other line is one format
// here with that suffix as its argument, so both generations write the texts
// they always wrote.
#pragma once

#include <type_traits>

#include "scanclient/capability_rules.h"
#include "scanclient/nembro_scan.h"
#include "scanclient/nembro_scan_log.h"

namespace capability {

// A source's window in the device's units.
struct SourceWindow {
    // When these four become duplex limits, the starts supply the minimum sizes and the extents
    // the maximum ones.
    int32_t xStart;
    int32_t xExtent;
    int32_t yStart;
    int32_t yExtent;
};

// What a feeder source says of its paper handling.
struct FeederProperties {
    // The feeder step takes any non-zero scrollFed as true, but the other two count only when
    // exactly 1, so a 2 there sets nothing.
    int32_t scrollFed;
    int32_t reverseOrder;
    int32_t detectEndOfPage;
};

// A mode's JPEG quality factors.
struct QualityRange {
    int32_t minimum;
    int32_t maximum;
};

// How the platen step names a source type in its log, and at which level.
struct SourceName {
    // Compared with the device's numeric source type; the first entry that matches wins.
    uint32_t type;
    DWORD level;
    const char* text;
};

// The name of `type` in a generation's table; "GOK " for one it does not name.
template <size_t N>
SourceName NameOf(const SourceName (&names)[N], uint32_t type)
{
    for (const SourceName& n : names)
        if (n.type == type) return n;
    // The fallback still carries the caller's type and logs at detail level, so an unknown source
    // never stops the translation.
    return {type, kNembroLogDetail, "GOK "};
}

}  // namespace capability

// Runs the steps in a fixed order, because each reads what earlier ones left: the pixel units and
// paper path serve the platen step, and the scanner record serves the feeder step. A step that
// fails stops the ones behind it and its status is returned.
template <class G>
nembro_status NembroScan::TranslateCapabilities(const typename G::Capabilities& caps)
{
    using namespace capability;
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:ConvertCapTicket%s: entry", G::kSuffix);
    const _Nembro_String model = caps.modelId();
    // A null model ends the call before any record is written, so all of them keep their former
    // contents.
    if (model.is_null()) return SCAN_STATUS_INVALID_PARAMETER;
    // This must precede the feeder step, which copies the model number from the scanner record
    // into its own three records.
    CopyModel(pd_pScannerCap->byModelNumber, model);
    pd_scan_vendor = caps.scanVendor();
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapabilitiesTicket%s: pd_scan_vendor %d", G::kSuffix,
               pd_scan_vendor);
    FillOutControlPanelCaps(caps.maxFrontPanelEntries(), pd_pControlPanelCap.get());
    // Must come before the platen step: it settles pd_pixel_units, which SetWindow is given, and
    // assigns dwScanOptionsSupported afresh. Run later, it would wipe option bits gathered from
    // the modes.
    ConvertCapabilitiesTicketStandard(caps.coordinates());

    // Both the platen and the feeder step branch on wPaperPath, so it has to be settled here
    // first.
    SetPaperPath(*pd_pScannerCap, caps.inputSources());

    nembro_status status = TranslatePlaten<G>(caps);
    if (status == NEMBRO_SUCCESS) {
        TranslateDuplex<G>(caps);
        status = TranslateFeeder<G>(caps);
    }
    // The choice is made at compile time. The branch not taken is never instantiated, so a
    // generation without an adapter needs no capability type that the QPX2 call would accept.
    if constexpr (G::kHasAdapter) {
        if (status == NEMBRO_SUCCESS) status = ConvertCapabilitiesTicketQPX2(caps);
    } else {
        // A device of this generation has no adapter, whatever the steps found.
        pd_pQPX3Cap->byHasQPX = pd_pQPXCap->byHasQPX = 0;
    }
    return status;
}

// Describes the scanner by the first usable source and returns from inside the loop, so later
// sources are ignored. When no source qualifies it still reports success, with the window, modes,
// resolutions and compression left as they were.
template <class G>
nembro_status NembroScan::TranslatePlaten(const typename G::Capabilities& caps)
{
    using namespace capability;
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:ConvertCapabilitiesTicketBase%s: entry", G::kSuffix);
    SCANNER_CAPABILITIES& s = *pd_pScannerCap;
    const auto sources = caps.inputSources();
    for (uint32_t i = 0; i < sources.length(); ++i) {
        const auto& source = sources[i];
        const uint32_t type = source.inputSourceType();
        const SourceName name = NameOf(G::kSourceNames, type);
        NEMBRO_LOG(name.level, "NembroScan:ConvertCapTicketBase%s: InputSource%s %d Type %s", G::kSuffix, G::kSuffix, i,
                   name.text);
        // A platen always qualifies, and a feeder only when the paper path is scroll, since it is
        // then the scanning path itself. All other types, film, slide and duplex included, take
        // the skip below.
        if (type != kPlaten && !(type == kAdf && s.wPaperPath == T_PATH_SCROLL)) {
            NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketBase%s: skip input source ADF (& not scrollfed) %d",
                       G::kSuffix, i);
            continue;
        }
        const SourceWindow w = G::Window(source);
        SetWindow(s, w.xStart, w.xExtent, w.yStart, w.yExtent, pd_pixel_units);

        const auto modes = source.colorModes();
        if (G::kLogsEveryStep)
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapabilitiesTicketBase%s:xxxxprecolormode colorModeLen %d ",
                       G::kSuffix, modes.length());
        // Both start fresh for this source; the walk collects in them the limits of the colour and
        // grey modes, from which one is then picked to describe the scanner.
        ColourChoice colour;
        ModeLimits grey;
        WalkModes<G>(s, modes, colour, grey);
        const ModeLimits* chosen = ChooseDescribingMode(s.dwScanModesSupported, colour, grey, s.dwScanOptionsSupported);
        // Without a describing mode there are no resolutions to write. The window and the mode
        // bits are already in the record at this point and stay there.
        if (chosen == nullptr) return SCAN_STATUS_INVALID_PARAMETER;
        if (s.dwScanModesSupported & T_COLOR)
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapTicketBase%s: input: is %d dwScanOptionsSupported %d",
                       G::kSuffix, i, static_cast<int>(s.dwScanOptionsSupported));
        SetScannerResolutions(s, *chosen);
        // Compression is read from this one source; the duplex and feeder steps leave the
        // compression record alone.
        TranslateCompression<G>(source);
        const COMPRESSION_CAPABILITIES& c = *pd_pCompressionCap;
        NEMBRO_LOG(kNembroLogDetail,
                   "NembroScan:ConvertCapTicketBase%s: input: Platen/Scroll %d dwTypesOfCompression %d ExcludeGreyscale "
                   "%d ExcludeBW %d",
                   G::kSuffix, i, static_cast<int>(c.dwTypesOfCompression),
                   static_cast<int>(c.dwExcludeGreyscaleCompressionTypes), static_cast<int>(c.dwExcludeBWCompressionTypes));
        return NEMBRO_SUCCESS;
    }
    return NEMBRO_SUCCESS;
}

// The platen walks its modes into the scanner record, the feeder into its
// third record; only the platen's walk takes the pixel order and logs the
// colour modes.
template <class G, class Record>
void NembroScan::WalkModes(Record& r, const _QVL_Sequence<typename G::Mode>& modes, capability::ColourChoice& colour,
                           capability::ModeLimits& grey)
{
    using namespace capability;
    // The record's type decides the caller, so platen-only statements are dropped at compile time
    // and the feeder record need not have fields such as wRawPixelOrder.
    constexpr bool platen = std::is_same_v<Record, SCANNER_CAPABILITIES>;
    const char* const method = platen ? "ConvertCapTicketBase" : "ConvertCapTicketADF";
    for (uint32_t m = 0; m < modes.length(); ++m) {
        const auto& mode = modes[m];
        const uint32_t modeType = mode.colorModeType();
        const uint32_t depth = mode.bitDepth();
        if constexpr (platen) G::LogPlatenMode(pd_log, modeType, depth);
        // A mode that is neither colour nor kGrey passes through without changing the record.
        if (IsColour(modeType)) {
            const DWORD scanMode = modeType == kColorS3L ? T_COLOR_S3L : T_COLOR;
            r.dwScanModesSupported |= scanMode;
            // Colour depth arrives as the sum over three channels, while the record lists bits per
            // channel: 24 becomes 8 and 48 becomes 16.
            const BYTE perChannel = static_cast<BYTE>(depth / 3);
            if constexpr (platen) {
                if (G::kLogsEveryStep)
                    NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketBase%s: Adding %s", G::kSuffix,
                               scanMode == T_COLOR_S3L ? "T_COLOR_S3L" : "T_COLOR");
                // Any answer other than 1 means BGR. Each colour mode overwrites the field, so the
                // last one in the sequence decides.
                r.wRawPixelOrder = mode.rgbPixelOrder() == 1 ? PIXEL_ORDER_RGB : PIXEL_ORDER_BGR;
                if (G::kLogsEveryStep)
                    NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketBase%s: NOW DO BIT DEPTH", G::kSuffix);
                const Insertion at = InsertDepth(r.byColorBitsPerChannel, perChannel);
                if (at.outcome == Insertion::Added)
                    NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketBase%s: Adding bitdepth [%d]", G::kSuffix,
                               perChannel);
                else if (at.outcome == Insertion::Listed && G::kLogsEveryStep)
                    NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketBase%s: already in the list [%d]",
                               G::kSuffix, perChannel);
            } else {
                InsertDepth(r.byColorBitsPerChannel, perChannel);
            }
            // The offer gets the full depth, for example 24, not the per-channel 8 that went into
            // the list.
            colour.offer(modeType, depth, G::Limits(mode));
        } else if (modeType == kGrey) {
            if constexpr (platen) NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketBase%s: Gray length", G::kSuffix);
            else if (G::kLogsEveryStep)
                NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketADF%s: Gray ", G::kSuffix);
            // Grey has a single channel, so its depth is listed undivided.
            const BYTE d = static_cast<BYTE>(depth);
            if (G::kSwapsGreyDepths) {
                const Insertion at = InsertGreyDepth(r.byGreyBitsPerChannel, d);
                if (at.outcome == Insertion::Added) {
                    NEMBRO_LOG(kNembroLogDetail, "NembroScan:%s%s: ******* Gray db %d bitDepthVal %d ", method, G::kSuffix,
                               at.slot, d);
                    // Slot 0 has no predecessor, and reading index -1 would leave the array.
                    if (at.slot > 0)
                        NEMBRO_LOG(kNembroLogDetail,
                                   "NembroScan:%s%s: Gray db %d bitDepthVal %d byGreyBitsPerChannel[bd-1] %d", method,
                                   G::kSuffix, at.slot, d, r.byGreyBitsPerChannel[at.slot - 1]);
                }
            } else {
                InsertDepth(r.byGreyBitsPerChannel, d);
            }
            TakeGreyMode(r, depth, mode.bwDither(), mode.greyChannels(), G::Limits(mode), grey, !platen);
        }
    }
}

// Goes over all modes once per pass, so every mode of one pass reaches the offer before any of the
// next. Each compression type of a treated mode is offered together with that mode's quality
// range.
template <class G>
void NembroScan::TranslateCompression(const typename G::Source& source)
{
    using namespace capability;
    COMPRESSION_CAPABILITIES* caps = pd_pCompressionCap.get();
    CompressionOffer offer(*caps);
    const auto modes = source.colorModes();
    NEMBRO_LOG(kNembroLogDetail, "NembroScan::FillOutCompressionCaps%s: inputSource.colorModes().length() %ld",
               G::kSuffix, Wide(modes.length()));
    for (uint32_t p = 0; p < CompressionOffer::kPassCount; ++p) {
        for (uint32_t cm = 0; cm < modes.length(); ++cm) {
            const auto& mode = modes[cm];
            // Logged ahead of the filter, so a mode shows up once in every pass: four modes give
            // four lines per pass, treated or not.
            G::LogCompressionMode(pd_log, p, mode.colorModeType(), mode.bitDepth(), cm);
            if (!CompressionOffer::Treats(p, mode.colorModeType(), mode.bitDepth())) continue;
            const _QVL_Sequence<uint32_t> types = mode.compressionTypes();
            const QualityRange q = G::Quality(mode);
            for (uint32_t ct = 0; ct < types.length(); ++ct) {
                G::LogCompressionType(pd_log, p, types[ct], ct);
                offer.Take(p, types[ct], q.minimum, q.maximum);
            }
        }
    }
    // Finish comes after the last pass and before the log, so that the log shows the completed
    // record.
    offer.Finish();
    LogCompressionCaps(caps);
}

// Unlike the platen and feeder steps this one does not stop at the first match. With two duplex
// sources the limits of the later one remain, while the option bits of both accumulate.
template <class G>
void NembroScan::TranslateDuplex(const typename G::Capabilities& caps)
{
    using namespace capability;
    if (G::kLogsEveryStep)
        NEMBRO_LOG(kNembroLogEntry, "NembroScan:ConvertCapabilitiesTicketDuplex%s: entry", G::kSuffix);
    const auto sources = caps.inputSources();
    for (uint32_t i = 0; i < sources.length(); ++i) {
        const auto& source = sources[i];
        if (source.inputSourceType() != kAdfDuplex) {
            NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapabilitiesTicketDuplex%s: skip input source not duplex %d",
                       G::kSuffix, i);
            continue;
        }
        const SourceWindow w = G::Window(source);
        SetDuplexLimits(w.xStart, w.xExtent, w.yStart, w.yExtent, source.online());
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapabilitiesTicketDuplex%s: input source %d - duplex ",
                   G::kSuffix, i);
    }
}

// Fills the three feeder records from the first kAdf source and returns from inside the loop. A
// scroll device gets copies of the scanner record; otherwise the third record is filled from the
// source and the other two are derived from it.
template <class G>
nembro_status NembroScan::TranslateFeeder(const typename G::Capabilities& caps)
{
    using namespace capability;
    if (G::kLogsEveryStep)
        NEMBRO_LOG(kNembroLogEntry, "NembroScan:ConvertCapabilitiesTicketADF%s: entry", G::kSuffix);
    ADF3_CAPABILITIES& a3 = *pd_pADF3Cap;
    // Cleared up front so that a scanner without a feeder ends with 0 in all three;
    // StartFeederRecords sets them to 1 once a feeder is found.
    pd_pADFCap->byHasADF = pd_pADF2Cap->byHasADF = a3.byHasADF = 0;
    nembro_status result = NEMBRO_SUCCESS;
    const auto sources = caps.inputSources();
    for (uint32_t i = 0; i < sources.length(); ++i) {
        const auto& source = sources[i];
        if (source.inputSourceType() != kAdf) {
            NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapabilitiesTicketADF%s: Skip: input source is not adf %d",
                       G::kSuffix, i);
            continue;
        }
        const FeederProperties feeder = G::Feeder(source);
        StartFeederRecords(feeder.scrollFed != 0);
        if (pd_pScannerCap->wPaperPath == T_PATH_SCROLL) {
            NEMBRO_LOG(kNembroLogProgress,
                       "NembroScan:ConvertCapabilitiesTicketADF%s: pd_pScannerCap->wPaperPath == T_PATH_SCROLL %d",
                       G::kSuffix, pd_pScannerCap->wPaperPath);
            // On a scroll path the platen step accepts the feeder as its source, so the scanner
            // record already holds the window, modes and resolutions needed here.
            FeederRecordsFromScanner();
        } else {
            const SourceWindow w = G::Window(source);
            SetWindow(a3, w.xStart, w.xExtent, w.yStart, w.yExtent, pd_pixel_units);
            ColourChoice colour;
            ModeLimits grey;
            WalkModes<G>(a3, source.colorModes(), colour, grey);
            a3.dwScanOptionsSupported |= PIXEL_COORDINATES;
            // Must run before the choice, which reads the modes from pd_pADFCap, the last record
            // the masks reach.
            SpreadFeederMasks();
            const ModeLimits* chosen =
                ChooseDescribingMode(pd_pADFCap->dwScanModesSupported, colour, grey, a3.dwScanOptionsSupported);
            // The preview the choice adds reaches the other two records too.
            SpreadFeederMasks();
            // The failure is only remembered. The limits below are still written from a default
            // ModeLimits, and that call also carries the window and depth lists to the other two
            // records.
            if (chosen == nullptr) result = SCAN_STATUS_INVALID_PARAMETER;
            SetFeederLimits(chosen != nullptr ? *chosen : ModeLimits{});
        }
        a3.dwADFOptionsSupported |= MULTIPAGE_FLOW;
        // This also hands on any duplex bits that the duplex step left in the third record.
        pd_pADF2Cap->dwADFOptionsSupported |= a3.dwADFOptionsSupported;
        if (feeder.reverseOrder == 1) a3.byADFReverseOrder = 1;
        if (feeder.detectEndOfPage == 1) a3.byADFCanDetectEndOfPage = pd_pADF2Cap->byADFCanDetectEndOfPage = 1;
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapabilitiesTicketADF%s: input source adf %d", G::kSuffix, i);
        return result;
    }
    // Reached only when no source is a feeder; the status is then success and the three byHasADF
    // flags are 0.
    return result;
}
