// The second generation's capability answer as the toolkit's records: the
// scanner as a whole, compression, control panel and the three feeder
// records, and the extended answer's resolution lists. Records are written
// over and bit masks ORed into, never zeroed here: a repeated translation
// keeps the bits of the earlier one.
#include <algorithm>

#include "scanclient/capability_translation.h"

using namespace capability;

namespace {

// What sets the second generation's answer and log apart.
struct Generation2 {
    using Capabilities = ScanCapabilities2;
    using Source = InputSource2;
    using Mode = ColorMode2;

    // Fills the %s of the shared formats, in one line even twice: "ConvertCapTicketBase2:
    // InputSource2 0 Type Platen".
    static constexpr const char* kSuffix = "2";
    // Its log follows every step of the mode walk.
    static constexpr bool kLogsEveryStep = true;
    // Grey depths go in by the grey insertion, whose one exchange keeps
    // the smaller depth first.
    static constexpr bool kSwapsGreyDepths = true;
    // Adds the QPX2 step after the feeder step, provided everything before it succeeded.
    static constexpr bool kHasAdapter = true;
    // Film and slide are named here for the log only, since the platen step skips both. NameOf
    // deduces the table's length, so a new entry needs no other change.
    static constexpr SourceName kSourceNames[] = {
        {kPlaten, kNembroLogProgress, "Platen"},       {kAdf, kNembroLogDetail, "ADF "},
        {kAdfDuplex, kNembroLogDetail, "ADF_Duplex "}, {kTmaFilm, kNembroLogProgress, "TMA_Film "},
        {kTmaSlide, kNembroLogProgress, "TMA_Slide "},
    };

    // The values fill SourceWindow by position. All four are integers of one kind, so a swapped
    // pair would compile and only show up as wrong limits.
    static SourceWindow Window(const Source& s) { return {s.xStart(), s.xExtent(), s.yStart(), s.yExtent()}; }
    static FeederProperties Feeder(const Source& s)
    {
        // Filled by position too: scroll feeding, reverse order, end-of-page detection.
        return {s.scrollFed(), s.adfReverseOrder(), s.detectEndOfPage()};
    }
    static ModeLimits Limits(const Mode& m)
    {
        // There is no minimum for Y in this list; SetFeederLimits takes the X minimum as the one
        // minimum resolution of a record.
        return {m.minimumXResolution(), m.maximumXResolution(), m.maximumYResolution(), m.previewSupported()};
    }
    static QualityRange Quality(const Mode& m) { return {m.minCompressionQFactor(), m.maxCompressionQFactor()}; }

    static void LogPlatenMode(const std::unique_ptr<CLog>& pd_log, uint32_t modeType, uint32_t depth)
    {
        // Mirrors the mode walk's arithmetic for the log: grey 8 prints as 8, colour 24 as 8.
        // Types that are not grey are divided by 3 as well.
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapabilitiesTicketBase2:colorModeType %d bitdepth %d",
                   modeType, modeType == kGrey ? depth : depth / 3);
    }
    // Each pass names the type it looks for in capitals.
    static void LogCompressionMode(const std::unique_ptr<CLog>& pd_log, uint32_t pass, uint32_t modeType,
                                   uint32_t depth, uint32_t cm)
    {
        // Widened to long once, to match the %ld in all three formats.
        const long type = Wide(modeType);
        if (pass == 0)
            NEMBRO_LOG(kNembroLogDetail,
                       "NembroScan::FillOutCompressionCaps2: colorMode.Type()=%ld (SRGB %d sycc %d grey %d) "
                       "bitdepth %d cm %d",
                       type, kSrgb, kSycc, kGrey, depth, cm);
        else if (pass == 1)
            NEMBRO_LOG(kNembroLogDetail,
                       "NembroScan::FillOutCompressionCaps2: colorMode.Type() %ld (srgb %d SYCC %d grey %d) "
                       "bitdepth %dcm %d",
                       type, kSrgb, kSycc, kGrey, depth, cm);
        else
            NEMBRO_LOG(kNembroLogDetail,
                       "NembroScan::FillOutCompressionCaps2: colorMode.Type() %ld (srgb %d sycc %d GREY %d)  "
                       "bitdepth %dcm %d",
                       type, kSrgb, kSycc, kGrey, depth, cm);
    }
    // Only the first pass writes the code after an equals sign; all later passes share the second
    // text.
    static void LogCompressionType(const std::unique_ptr<CLog>& pd_log, uint32_t pass, uint32_t code, uint32_t ct)
    {
        if (pass == 0)
            NEMBRO_LOG(kNembroLogDetail,
                       "NembroScan::FillOutCompressionCaps2: colorMode.compressionTypes()[ct]=%ld (JPEG %d "
                       "none %d) ct %d",
                       Wide(code), kCompressionJpeg, kCompressionNone, ct);
        else
            NEMBRO_LOG(kNembroLogDetail,
                       "NembroScan::FillOutCompressionCaps2: colorMode.compressionTypes()[ct] %ld (JPEG %d "
                       "none %d) ct %d",
                       Wide(code), kCompressionJpeg, kCompressionNone, ct);
    }
};

}  // namespace

// Instantiates the shared steps for this generation. Generation2 sits in an unnamed namespace, so
// these instantiations belong to this source file alone.
nembro_status NembroScan::ConvertCapabilitiesTicket2(const ScanCapabilities2& caps)
{
    return TranslateCapabilities<Generation2>(caps);
}

// Every field is assigned outright, so a repeated call with the same entry count gives the same
// record. The panel is reported as present even when the count is 0.
void NembroScan::FillOutControlPanelCaps(uint32_t entries, CONTROL_PANEL_CAPABILITIES* caps)
{
    constexpr DWORD kWesternCodePage = 1252;
    caps->byHasControlPanel = 1;
    caps->dwSupportedValues = 0;
    caps->dwSupportedStrings = 0;
    caps->wMaxStringCharacters[0] = 0;
    // Clears the whole list first, so that the one code page set next is its only non-zero entry
    // and nothing from an earlier answer survives behind it.
    std::fill(std::begin(caps->dwSupportedCodePages), std::end(caps->dwSupportedCodePages), 0);
    caps->dwSupportedCodePages[0] = kWesternCodePage;
    caps->dwDestinationListEntries = entries;
    caps->dwMaxDestinationListEntryLength = 0;
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:FillOutControlPanelCaps: byHasControlPanel %d dwDestinationListEntries %d",
               caps->byHasControlPanel, static_cast<int>(caps->dwDestinationListEntries));
}

// Writes the values that do not depend on a source. It has to precede the mode walk, whose results
// build on the options set here.
nembro_status NembroScan::ConvertCapabilitiesTicketStandard(uint32_t coordinates)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:ConvertCapabilitiesTicketStandard: entry, coordinates %d", coordinates);
    SCANNER_CAPABILITIES& s = *pd_pScannerCap;
    s.dwGammaBytesPerEntry = 1;
    s.dwGammaEntriesPerChannel = kGammaTableSize;
    // Entries count from 0, so the largest value is one less than the table size; a table of 256
    // would end at 255.
    s.dwGammaMaxEntryValue = kGammaTableSize - 1;
    s.wLampWarmupTime = 0;
    // Assigned rather than ORed: option bits of an earlier translation end here, while
    // dwScanModesSupported is not touched and keeps its bits.
    s.dwScanOptionsSupported = PIXEL_COORDINATES;
    // A 0 from PixelUnits keeps the units already held, and the windows are then set with those.
    if (PixelUnits(coordinates) != 0) pd_pixel_units = PixelUnits(coordinates);
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapabilitiesTicketStandard: entry, pd_pixel_units %d",
               pd_pixel_units);
    return NEMBRO_SUCCESS;
}

// Writes the limits into the second and third feeder records alike; the first record gets none.
// The limits are written whatever `online` says, which governs only the option bits.
void NembroScan::SetDuplexLimits(int32_t xStart, int32_t xExtent, int32_t yStart, int32_t yExtent, int32_t online)
{
    // The duplex limits stay in the device's own units.
    const auto plusOne = [](int32_t v) { return static_cast<DWORD>(v) + 1; };
    // Each limit is one more than the device's value: an extent of 2550 gives 2551. The value
    // becomes unsigned before the addition, so -1 wraps to 0 and the largest int32_t does not
    // overflow.
    pd_pADF3Cap->dwDuplexMaximumWidth = pd_pADF2Cap->dwDuplexMaximumWidth = plusOne(xExtent);
    pd_pADF3Cap->dwDuplexMinimumWidth = pd_pADF2Cap->dwDuplexMinimumWidth = plusOne(xStart);
    pd_pADF3Cap->dwDuplexMaximumHeight = pd_pADF2Cap->dwDuplexMaximumHeight = plusOne(yExtent);
    pd_pADF3Cap->dwDuplexMinimumHeight = pd_pADF2Cap->dwDuplexMinimumHeight = plusOne(yStart);
    // Only exactly 1 announces duplex. Any other value adds no bits but also removes none that are
    // already set.
    if (online == 1) {
        pd_pADF3Cap->dwADFOptionsSupported |= DUPLEX | FLIP_DUPLEX_PAGE_DATA;
        // Passes on the third record's whole mask, not just the two bits added above.
        pd_pADF2Cap->dwADFOptionsSupported |= pd_pADF3Cap->dwADFOptionsSupported;
        pd_pADF3Cap->byHasHWDuplexToggle = 0;
    }
}

// Marks the feeder as present and labels the three records. The scanner record's model number must
// be in place by now, as it is copied from there.
void NembroScan::StartFeederRecords(bool scrollFed)
{
    // The type follows the feeder's own scroll flag, whereas TranslateFeeder picks its branch by
    // the scanner's wPaperPath.
    const WORD type = scrollFed ? ADF_TYPE_SCROLL : ADF_TYPE_FLATBED;
    pd_pADFCap->byHasADF = pd_pADF2Cap->byHasADF = pd_pADF3Cap->byHasADF = 1;
    // Copies a fixed number of bytes without looking for a terminator, so every byModelNumber
    // array must hold at least MODEL_NUMBER_LENGTH bytes.
    std::memcpy(pd_pADF3Cap->byModelNumber, pd_pScannerCap->byModelNumber, MODEL_NUMBER_LENGTH);
    std::memcpy(pd_pADF2Cap->byModelNumber, pd_pScannerCap->byModelNumber, MODEL_NUMBER_LENGTH);
    std::memcpy(pd_pADFCap->byModelNumber, pd_pScannerCap->byModelNumber, MODEL_NUMBER_LENGTH);
    pd_pADFCap->wADFType = pd_pADF2Cap->wADFType = pd_pADF3Cap->wADFType = type;
}

namespace {

// What the three feeder records hold alike, assigned from `from`.
template <class To, class From>
void copyFeederFields(To& to, const From& from)
{
    // The masks are left out because callers differ on them: one assigns them, the other ORs them.
    // wMaxGreyCCDResolution is not copied here either.
    to.wOpticalResolution = from.wOpticalResolution;
    to.wMaximumXResolution = from.wMaximumXResolution;
    to.wMaximumYResolution = from.wMaximumYResolution;
    to.wMinimumResolution = from.wMinimumResolution;
    to.dwMaximumWidth = from.dwMaximumWidth;
    to.dwMinimumWidth = from.dwMinimumWidth;
    to.dwMaximumHeight = from.dwMaximumHeight;
    to.dwMinimumHeight = from.dwMinimumHeight;
    // The entry count doubles as the byte count, which holds only while each entry is one byte.
    std::memcpy(to.byColorBitsPerChannel, from.byColorBitsPerChannel, BITS_PER_CHANNEL_ENTRIES);
    std::memcpy(to.byGreyBitsPerChannel, from.byGreyBitsPerChannel, BITS_PER_CHANNEL_ENTRIES);
}

// Only ever adds bits, so repeating it with the same source changes nothing.
template <class To, class From>
void orFeederMasks(To& to, const From& from)
{
    to.dwScanModesSupported |= from.dwScanModesSupported;
    to.dwScanOptionsSupported |= from.dwScanOptionsSupported;
    to.wGreyChannelsSupported |= from.wGreyChannelsSupported;
}

}  // namespace

// Serves the scroll path, where scanner and feeder are one device. It needs the scanner record
// finished, with its modes walked and its resolutions set.
void NembroScan::FeederRecordsFromScanner()
{
    const SCANNER_CAPABILITIES& s = *pd_pScannerCap;
    const auto take = [&s](auto& feeder) {
        copyFeederFields(feeder, s);
        // The three masks are assigned here, replacing older bits. dwADFOptionsSupported is not
        // touched, so duplex bits set earlier survive.
        feeder.dwScanModesSupported = s.dwScanModesSupported;
        feeder.dwScanOptionsSupported = s.dwScanOptionsSupported;
        feeder.wGreyChannelsSupported = s.wGreyChannelsSupported;
        feeder.wMaxGreyCCDResolution = s.wMaxGreyCCDResolution;
    };
    take(*pd_pADF3Cap);
    take(*pd_pADF2Cap);
    take(*pd_pADFCap);
}

void NembroScan::SpreadFeederMasks()
{
    // The order matters, since the second line reads what the first one wrote: a bit new in the
    // third record reaches the second and then the first. Reversed, the first record would lag one
    // call behind.
    orFeederMasks(*pd_pADF2Cap, *pd_pADF3Cap);
    orFeederMasks(*pd_pADFCap, *pd_pADF2Cap);
}

// Completes the third record and then copies it to the other two. The window and the depth lists
// must already be in it, because the copies at the end carry them along.
void NembroScan::SetFeederLimits(const ModeLimits& chosen)
{
    // The optical resolution is the larger of the two maxima: X 1200 and Y 600 give 1200, and so
    // do X 600 and Y 1200. The comparison uses the values before they are cut to 16 bits.
    const bool opticalFromX = chosen.maximumY < chosen.maximumX;
    ADF3_CAPABILITIES& a3 = *pd_pADF3Cap;
    a3.wMaximumXResolution = Cut16(chosen.maximumX);
    a3.wMaximumYResolution = Cut16(chosen.maximumY);
    a3.wMinimumResolution = Cut16(chosen.minimumX);
    a3.wOpticalResolution = opticalFromX ? a3.wMaximumXResolution : a3.wMaximumYResolution;
    copyFeederFields(*pd_pADF2Cap, a3);
    copyFeederFields(*pd_pADFCap, a3);
}

// Sorts each source's quantization entries into a continuous and a discrete resolution list, kept
// per scan method. It reports success in every case, also when there are no sources or when
// entries were skipped.
nembro_status NembroScan::ConvertCapabilities2xTicket(const ScanCapabilities2x& caps2x)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:ConvertCapabilities2xTicket: entry");
    const _QVL_Sequence<InputSource2x> sources = caps2x.inputSources();
    for (uint32_t i = 0; i < sources.length(); ++i) {
        const InputSource2x& source = sources[i];
        const WORD method = ResolutionScanMethod(source.inputSourceType());
        RES_CAPABILITIES& res = *pd_pResCaps[method];
        // Both lists restart for each source. Sources that share a method, such as kAdf and
        // kAdfDuplex, share a record, so the later one's entries replace the earlier one's.
        res.wContinuousResolutionCount = 0;
        res.wDiscreteResolutionCount = 0;
        const _QVL_Sequence<Quantization> entries = source.quantization();
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapabilities2xTicket wScanMethod %d", method);
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCap2xTicket: lQuantizationLen %d ", entries.length());
        for (uint32_t q = 0; q < entries.length(); ++q) {
            const Quantization& entry = entries[q];
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCap2xTicket: ColorMode %d bitdepth %d, MinRes %d, NumCCD %d",
                       entry.colorModeType(), entry.bitDepth(), entry.minQuantRes(), entry.NumCCD());
            // Colour types map directly. Grey splits by depth: above kBwDepth it is greyscale, at
            // kBwDepth black and white. Any other type leaves by the continue and takes no slot.
            DWORD mode = 0;
            if (entry.colorModeType() == kSrgb) mode = T_COLOR;
            else if (entry.colorModeType() == kColorS3L) mode = T_COLOR_S3L;
            else if (entry.colorModeType() == kGrey)
                mode = entry.bitDepth() > kBwDepth ? T_GREYSCALE : entry.bitDepth() == kBwDepth ? T_BW : 0;
            else continue;
            // Cleared as soon as one entry has a known colour type, even if that entry is then
            // dropped for lack of room.
            res.dwUseLegacyValues = 0;
            // A multiplier of 1 means every resolution between minimum and maximum; any other
            // value, 3 for example, goes to the discrete list along with its multiplier.
            const bool continuous = entry.Multiplier() == 1;
            const uint32_t count = continuous ? res.wContinuousResolutionCount : res.wDiscreteResolutionCount;
            const uint32_t capacity = continuous ? MAX_CONTINUOUS_RESOLUTIONS : MAX_DISCRETE_RESOLUTIONS;
            // Keeps the writes below inside the fixed arrays. The loop goes on after a dropped
            // entry, because the other list may still have room.
            if (count >= capacity) {
                NEMBRO_LOG(kNembroLogProgress,
                           "NembroScan:ConvertCap2xTicket: wScanMethod %d list full at %d entries, entry %d dropped",
                           method, count, q);
                continue;
            }
            if (continuous) {
                // The increment claims the slot and updates the count together; the check above
                // guarantees that the slot exists.
                CONTINUOUS_RESOLUTION2& r = res.ContinuousResolutions[res.wContinuousResolutionCount++];
                r.dwScanModesSupported = mode;
                r.byXYMustBeEqual = 0;
                r.byNativeResolution = 1;
                r.byNumberOfCCDs = static_cast<BYTE>(entry.NumCCD());
                // An entry has one range, which serves both axes.
                r.wMinimumXResolution = r.wMinimumYResolution = Cut16(entry.minQuantRes());
                r.wMaximumXResolution = r.wMaximumYResolution = Cut16(entry.maxQuantRes());
                // One depth per entry, stored as the device gives it, with a zero behind it to
                // overwrite what an earlier answer may have left.
                r.byBitsPerChannel[0] = static_cast<BYTE>(entry.bitDepth());
                r.byBitsPerChannel[1] = 0;
            } else {
                DISCRETE_RESOLUTION2& r = res.DiscreteResolutions[res.wDiscreteResolutionCount++];
                r.dwScanModesSupported = mode;
                r.byNativeResolution = 1;
                r.byNumberOfCCDs = static_cast<BYTE>(entry.NumCCD());
                r.wMinimumXResolution = r.wMinimumYResolution = Cut16(entry.minQuantRes());
                r.wMaximumXResolution = r.wMaximumYResolution = Cut16(entry.maxQuantRes());
                r.wMultiplier = Cut16(entry.Multiplier());
                r.byBitsPerChannel[0] = static_cast<BYTE>(entry.bitDepth());
                r.byBitsPerChannel[1] = 0;
            }
        }
    }
    return NEMBRO_SUCCESS;
}

// Picks the index into pd_pResCaps, so each method returned here needs a record there. The default
// takes the platen and every unknown type to the flatbed record.
WORD NembroScan::ResolutionScanMethod(uint32_t inputSourceType)
{
    switch (inputSourceType) {
    case kAdf:
    case kAdfDuplex: return SCAN_METHOD_ADF;
    case kTmaFilm: return SCAN_METHOD_QPX_NEGATIVE;
    case kTmaSlide: return SCAN_METHOD_QPX_POSITIVE;
    default: return SCAN_METHOD_FLATBED;
    }
}

void NembroScan::LogControlPanel(const CONTROL_PANEL_CAPABILITIES* caps)
{
    NEMBRO_LOG(kNembroLogRecords, "NembroScan::<<LogControlPanel>>");
    NEMBRO_LOG(kNembroLogRecords, "HasControlPanel   : %ld", Wide(caps->byHasControlPanel));
    NEMBRO_LOG(kNembroLogRecords, "SupportedValues   : %ld", Wide(caps->dwSupportedValues));
    NEMBRO_LOG(kNembroLogRecords, "SupportedStrings  : %ld", Wide(caps->dwSupportedStrings));
    NEMBRO_LOG(kNembroLogRecords, "DestListEntries   : %ld", Wide(caps->dwDestinationListEntries));
    NEMBRO_LOG(kNembroLogRecords, "MaxDestListEntryLen:%ld", Wide(caps->dwMaxDestinationListEntryLength));
    NEMBRO_LOG(kNembroLogRecords, " ");
}

// Called at the end of TranslateCompression, once the offer is finished; it only reads the record.
void NembroScan::LogCompressionCaps(const COMPRESSION_CAPABILITIES* caps)
{
    NEMBRO_LOG(kNembroLogRecords, "NembroScan::<<LogCompressionCaps>>");
    NEMBRO_LOG(kNembroLogRecords, "TypesOfCompression       : %ld", Wide(caps->dwTypesOfCompression));
    NEMBRO_LOG(kNembroLogRecords, "DefaultCompressionType   : %ld", Wide(caps->dwDefaultCompressionType));
    NEMBRO_LOG(kNembroLogRecords, "CompressionLongevity     : %ld", Wide(caps->dwCompressionLongevity));
    NEMBRO_LOG(kNembroLogRecords, "JPEGLevelMinimum         : %ld", Wide(caps->dwJPEGLevelMinimum));
    NEMBRO_LOG(kNembroLogRecords, "JPEGLevelMaximum         : %ld", Wide(caps->dwJPEGLevelMaximum));
    NEMBRO_LOG(kNembroLogRecords, "CompressionOptions       : %ld", Wide(caps->dwCompressionOptions));
    // The one value printed with %d: it is passed as it is, while the others go through Wide to
    // match %ld.
    NEMBRO_LOG(kNembroLogRecords, "MaxHWCompressionRes      : %d", caps->wMaxHWCompressionResolution);
    NEMBRO_LOG(kNembroLogRecords, "ExcludeColorCompressTypes: %ld", Wide(caps->dwExcludeColorCompressionTypes));
    NEMBRO_LOG(kNembroLogRecords, "ExcludeGreyCompressTypes : %ld", Wide(caps->dwExcludeGreyscaleCompressionTypes));
    NEMBRO_LOG(kNembroLogRecords, "ExcludeBWCompressionTypes: %ld", Wide(caps->dwExcludeBWCompressionTypes));
    NEMBRO_LOG(kNembroLogRecords, " ");
}
