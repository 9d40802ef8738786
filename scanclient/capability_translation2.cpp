// The second generation's capability answer as the toolkit's records: the
// scanner as a whole, compression, control panel and the three feeder
// records, and the extended answer's resolution lists. Records are written
// over and bit masks ORed into, never zeroed here: a repeated translation
// keeps the bits of the earlier one.
#include <algorithm>

#include "scanclient/capability_rules.h"
#include "scanclient/nembro_scan.h"
#include "scanclient/nembro_scan_log.h"

using namespace capability;

namespace {

ModeLimits limitsOf(const ColorMode2& m)
{
    return {m.minimumXResolution(), m.maximumXResolution(), m.maximumYResolution(), m.previewSupported()};
}

long wide(uint32_t v)
{
    return static_cast<long>(v);
}

}  // namespace

nembro_status NembroScan::ConvertCapabilitiesTicket2(const ScanCapabilities2& caps)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:ConvertCapTicket2: entry");
    const _Nembro_String model = caps.modelId();
    if (model.is_null()) return SCAN_STATUS_INVALID_PARAMETER;
    CopyModel(pd_pScannerCap->byModelNumber, model);
    pd_scan_vendor = caps.scanVendor();
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapabilitiesTicket2: pd_scan_vendor %d", pd_scan_vendor);
    FillOutControlPanelCaps(caps.maxFrontPanelEntries(), pd_pControlPanelCap.get());
    ConvertCapabilitiesTicketStandard(caps.coordinates());

    SetPaperPath(*pd_pScannerCap, caps.inputSources());

    nembro_status status = ConvertCapabilitiesTicketBase2(caps);
    if (status == NEMBRO_SUCCESS) status = ConvertCapabilitiesTicketDuplex2(caps);
    if (status == NEMBRO_SUCCESS) status = ConvertCapabilitiesTicketADF2(caps);
    if (status == NEMBRO_SUCCESS) status = ConvertCapabilitiesTicketQPX2(caps);
    return status;
}

void NembroScan::FillOutControlPanelCaps(uint32_t entries, CONTROL_PANEL_CAPABILITIES* caps)
{
    constexpr DWORD kWesternCodePage = 1252;
    caps->byHasControlPanel = 1;
    caps->dwSupportedValues = 0;
    caps->dwSupportedStrings = 0;
    caps->wMaxStringCharacters[0] = 0;
    std::fill(std::begin(caps->dwSupportedCodePages), std::end(caps->dwSupportedCodePages), 0);
    caps->dwSupportedCodePages[0] = kWesternCodePage;
    caps->dwDestinationListEntries = entries;
    caps->dwMaxDestinationListEntryLength = 0;
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:FillOutControlPanelCaps: byHasControlPanel %d dwDestinationListEntries %d",
               caps->byHasControlPanel, caps->dwDestinationListEntries);
}

nembro_status NembroScan::ConvertCapabilitiesTicketStandard(uint32_t coordinates)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:ConvertCapabilitiesTicketStandard: entry, coordinates %d", coordinates);
    SCANNER_CAPABILITIES& s = *pd_pScannerCap;
    s.dwGammaBytesPerEntry = 1;
    s.dwGammaEntriesPerChannel = kGammaTableSize;
    s.dwGammaMaxEntryValue = kGammaTableSize - 1;
    s.wLampWarmupTime = 0;
    s.dwScanOptionsSupported = PIXEL_COORDINATES;
    if (PixelUnits(coordinates) != 0) pd_pixel_units = PixelUnits(coordinates);
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapabilitiesTicketStandard: entry, pd_pixel_units %d",
               pd_pixel_units);
    return NEMBRO_SUCCESS;
}

nembro_status NembroScan::ConvertCapabilitiesTicketBase2(const ScanCapabilities2& caps)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:ConvertCapabilitiesTicketBase2: entry");
    SCANNER_CAPABILITIES& s = *pd_pScannerCap;
    const _QVL_Sequence<InputSource2> sources = caps.inputSources();
    for (uint32_t i = 0; i < sources.length(); ++i) {
        const InputSource2& source = sources[i];
        const uint32_t type = source.inputSourceType();
        switch (type) {
        case kPlaten:
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapTicketBase2: InputSource2 %d Type Platen", i);
            break;
        case kAdf: NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketBase2: InputSource2 %d Type ADF ", i); break;
        case kAdfDuplex:
            NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketBase2: InputSource2 %d Type ADF_Duplex ", i);
            break;
        case kTmaFilm:
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapTicketBase2: InputSource2 %d Type TMA_Film ", i);
            break;
        case kTmaSlide:
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapTicketBase2: InputSource2 %d Type TMA_Slide ", i);
            break;
        default: NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketBase2: InputSource2 %d Type GOK ", i); break;
        }
        if (type != kPlaten && !(type == kAdf && s.wPaperPath == T_PATH_SCROLL)) {
            NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketBase2: skip input source ADF (& not scrollfed) %d",
                       i);
            continue;
        }
        SetWindow(s, source.xStart(), source.xExtent(), source.yStart(), source.yExtent(), pd_pixel_units);

        const _QVL_Sequence<ColorMode2> modes = source.colorModes();
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapabilitiesTicketBase2:xxxxprecolormode colorModeLen %d ",
                   modes.length());
        ColourChoice colour;
        ModeLimits grey;
        for (uint32_t m = 0; m < modes.length(); ++m) {
            const ColorMode2& mode = modes[m];
            const uint32_t modeType = mode.colorModeType();
            const uint32_t depth = mode.bitDepth();
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapabilitiesTicketBase2:colorModeType %d bitdepth %d",
                       modeType, modeType == kGrey ? depth : depth / 3);
            if (IsColour(modeType)) {
                if (modeType == kColorS3L) {
                    s.dwScanModesSupported |= T_COLOR_S3L;
                    NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketBase2: Adding T_COLOR_S3L");
                } else {
                    s.dwScanModesSupported |= T_COLOR;
                    NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketBase2: Adding T_COLOR");
                }
                s.wRawPixelOrder = mode.rgbPixelOrder() == 1 ? PIXEL_ORDER_RGB : PIXEL_ORDER_BGR;
                NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketBase2: NOW DO BIT DEPTH");
                const BYTE perChannel = static_cast<BYTE>(depth / 3);
                const Insertion at = InsertDepth(s.byColorBitsPerChannel, perChannel);
                if (at.outcome == Insertion::Added)
                    NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketBase2: Adding bitdepth [%d]", perChannel);
                else if (at.outcome == Insertion::Listed)
                    NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketBase2: already in the list [%d]",
                               perChannel);
                colour.offer(modeType, depth, limitsOf(mode));
            } else if (modeType == kGrey) {
                NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketBase2: Gray length");
                const BYTE d = static_cast<BYTE>(depth);
                const Insertion at = InsertGreyDepth(s.byGreyBitsPerChannel, d);
                if (at.outcome == Insertion::Added) {
                    NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketBase2: ******* Gray db %d bitDepthVal %d ",
                               at.slot, d);
                    if (at.slot > 0)
                        NEMBRO_LOG(kNembroLogDetail,
                                   "NembroScan:ConvertCapTicketBase2: Gray db %d bitDepthVal %d "
                                   "byGreyBitsPerChannel[bd-1] %d",
                                   at.slot, d, s.byGreyBitsPerChannel[at.slot - 1]);
                }
                TakeGreyMode(s, depth, mode.bwDither(), mode.greyChannels(), limitsOf(mode), grey, false);
            }
        }
        const ModeLimits* chosen = ChooseDescribingMode(s.dwScanModesSupported, colour, grey, s.dwScanOptionsSupported);
        if (chosen == nullptr) return SCAN_STATUS_INVALID_PARAMETER;
        if (s.dwScanModesSupported & T_COLOR)
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapTicketBase2: input: is %d dwScanOptionsSupported %d", i,
                       s.dwScanOptionsSupported);
        SetScannerResolutions(s, *chosen);
        FillOutCompressionCaps2(source, pd_pCompressionCap.get());
        const COMPRESSION_CAPABILITIES& c = *pd_pCompressionCap;
        NEMBRO_LOG(kNembroLogDetail,
                   "NembroScan:ConvertCapTicketBase2: input: Platen/Scroll %d dwTypesOfCompression %d ExcludeGreyscale "
                   "%d ExcludeBW %d",
                   i, c.dwTypesOfCompression, c.dwExcludeGreyscaleCompressionTypes, c.dwExcludeBWCompressionTypes);
        return NEMBRO_SUCCESS;
    }
    return NEMBRO_SUCCESS;
}

void NembroScan::FillOutCompressionCaps2(const InputSource2& source, COMPRESSION_CAPABILITIES* caps)
{
    CompressionOffer offer(*caps);
    const _QVL_Sequence<ColorMode2> modes = source.colorModes();
    NEMBRO_LOG(kNembroLogDetail, "NembroScan::FillOutCompressionCaps2: inputSource.colorModes().length() %ld",
               wide(modes.length()));
    for (uint32_t p = 0; p < CompressionOffer::kPassCount; ++p) {
        for (uint32_t cm = 0; cm < modes.length(); ++cm) {
            const ColorMode2& mode = modes[cm];
            const long type = wide(mode.colorModeType());
            const uint32_t depth = mode.bitDepth();
            if (p == 0)
                NEMBRO_LOG(kNembroLogDetail,
                           "NembroScan::FillOutCompressionCaps2: colorMode.Type()=%ld (SRGB %d sycc %d grey %d) "
                           "bitdepth %d cm %d",
                           type, kSrgb, kSycc, kGrey, depth, cm);
            else if (p == 1)
                NEMBRO_LOG(kNembroLogDetail,
                           "NembroScan::FillOutCompressionCaps2: colorMode.Type() %ld (srgb %d SYCC %d grey %d) "
                           "bitdepth %dcm %d",
                           type, kSrgb, kSycc, kGrey, depth, cm);
            else
                NEMBRO_LOG(kNembroLogDetail,
                           "NembroScan::FillOutCompressionCaps2: colorMode.Type() %ld (srgb %d sycc %d GREY %d)  "
                           "bitdepth %dcm %d",
                           type, kSrgb, kSycc, kGrey, depth, cm);
            if (!CompressionOffer::Treats(p, mode.colorModeType(), depth)) continue;
            const _QVL_Sequence<uint32_t> types = mode.compressionTypes();
            for (uint32_t ct = 0; ct < types.length(); ++ct) {
                if (p == 0)
                    NEMBRO_LOG(kNembroLogDetail,
                               "NembroScan::FillOutCompressionCaps2: colorMode.compressionTypes()[ct]=%ld (JPEG %d "
                               "none %d) ct %d",
                               wide(types[ct]), kCompressionJpeg, kCompressionNone, ct);
                else
                    NEMBRO_LOG(kNembroLogDetail,
                               "NembroScan::FillOutCompressionCaps2: colorMode.compressionTypes()[ct] %ld (JPEG %d "
                               "none %d) ct %d",
                               wide(types[ct]), kCompressionJpeg, kCompressionNone, ct);
                offer.Take(p, types[ct], mode.minCompressionQFactor(), mode.maxCompressionQFactor());
            }
        }
    }
    offer.Finish();
    LogCompressionCaps(caps);
}

nembro_status NembroScan::ConvertCapabilitiesTicketDuplex2(const ScanCapabilities2& caps)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:ConvertCapabilitiesTicketDuplex2: entry");
    const _QVL_Sequence<InputSource2> sources = caps.inputSources();
    for (uint32_t i = 0; i < sources.length(); ++i) {
        const InputSource2& source = sources[i];
        if (source.inputSourceType() != kAdfDuplex) {
            NEMBRO_LOG(kNembroLogDetail,
                       "NembroScan:ConvertCapabilitiesTicketDuplex2: skip input source not duplex %d", i);
            continue;
        }
        SetDuplexLimits(source.xStart(), source.xExtent(), source.yStart(), source.yExtent(), source.online());
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapabilitiesTicketDuplex2: input source %d - duplex ", i);
    }
    return NEMBRO_SUCCESS;
}

void NembroScan::SetDuplexLimits(int32_t xStart, int32_t xExtent, int32_t yStart, int32_t yExtent, int32_t online)
{
    // The duplex limits stay in the device's own units.
    const auto plusOne = [](int32_t v) { return static_cast<DWORD>(v) + 1; };
    pd_pADF3Cap->dwDuplexMaximumWidth = pd_pADF2Cap->dwDuplexMaximumWidth = plusOne(xExtent);
    pd_pADF3Cap->dwDuplexMinimumWidth = pd_pADF2Cap->dwDuplexMinimumWidth = plusOne(xStart);
    pd_pADF3Cap->dwDuplexMaximumHeight = pd_pADF2Cap->dwDuplexMaximumHeight = plusOne(yExtent);
    pd_pADF3Cap->dwDuplexMinimumHeight = pd_pADF2Cap->dwDuplexMinimumHeight = plusOne(yStart);
    if (online == 1) {
        pd_pADF3Cap->dwADFOptionsSupported |= DUPLEX | FLIP_DUPLEX_PAGE_DATA;
        pd_pADF2Cap->dwADFOptionsSupported |= pd_pADF3Cap->dwADFOptionsSupported;
        pd_pADF3Cap->byHasHWDuplexToggle = 0;
    }
}

nembro_status NembroScan::ConvertCapabilitiesTicketADF2(const ScanCapabilities2& caps)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:ConvertCapabilitiesTicketADF2: entry");
    ADF3_CAPABILITIES& a3 = *pd_pADF3Cap;
    pd_pADFCap->byHasADF = pd_pADF2Cap->byHasADF = a3.byHasADF = 0;
    nembro_status result = NEMBRO_SUCCESS;
    const _QVL_Sequence<InputSource2> sources = caps.inputSources();
    for (uint32_t i = 0; i < sources.length(); ++i) {
        const InputSource2& source = sources[i];
        if (source.inputSourceType() != kAdf) {
            NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapabilitiesTicketADF2: Skip: input source is not adf %d",
                       i);
            continue;
        }
        StartFeederRecords(source.scrollFed() != 0);
        if (pd_pScannerCap->wPaperPath == T_PATH_SCROLL) {
            NEMBRO_LOG(kNembroLogProgress,
                       "NembroScan:ConvertCapabilitiesTicketADF2: pd_pScannerCap->wPaperPath == T_PATH_SCROLL %d",
                       pd_pScannerCap->wPaperPath);
            FeederRecordsFromScanner();
        } else {
            SetWindow(a3, source.xStart(), source.xExtent(), source.yStart(), source.yExtent(), pd_pixel_units);
            const _QVL_Sequence<ColorMode2> modes = source.colorModes();
            ColourChoice colour;
            ModeLimits grey;
            for (uint32_t m = 0; m < modes.length(); ++m) {
                const ColorMode2& mode = modes[m];
                const uint32_t modeType = mode.colorModeType();
                const uint32_t depth = mode.bitDepth();
                if (IsColour(modeType)) {
                    a3.dwScanModesSupported |= modeType == kColorS3L ? T_COLOR_S3L : T_COLOR;
                    InsertDepth(a3.byColorBitsPerChannel, static_cast<BYTE>(depth / 3));
                    colour.offer(modeType, depth, limitsOf(mode));
                } else if (modeType == kGrey) {
                    NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketADF2: Gray ");
                    const BYTE d = static_cast<BYTE>(depth);
                    const Insertion at = InsertGreyDepth(a3.byGreyBitsPerChannel, d);
                    if (at.outcome == Insertion::Added) {
                        NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketADF2: ******* Gray db %d bitDepthVal %d ",
                                   at.slot, d);
                        if (at.slot > 0)
                            NEMBRO_LOG(kNembroLogDetail,
                                       "NembroScan:ConvertCapTicketADF2: Gray db %d bitDepthVal %d "
                                       "byGreyBitsPerChannel[bd-1] %d",
                                       at.slot, d, a3.byGreyBitsPerChannel[at.slot - 1]);
                    }
                    TakeGreyMode(a3, depth, mode.bwDither(), mode.greyChannels(), limitsOf(mode), grey, true);
                }
            }
            a3.dwScanOptionsSupported |= PIXEL_COORDINATES;
            SpreadFeederMasks();
            const ModeLimits* chosen =
                ChooseDescribingMode(pd_pADFCap->dwScanModesSupported, colour, grey, a3.dwScanOptionsSupported);
            // The preview the choice adds reaches the other two records too.
            SpreadFeederMasks();
            if (chosen == nullptr) result = SCAN_STATUS_INVALID_PARAMETER;
            SetFeederLimits(chosen != nullptr ? *chosen : ModeLimits{});
        }
        a3.dwADFOptionsSupported |= MULTIPAGE_FLOW;
        pd_pADF2Cap->dwADFOptionsSupported |= a3.dwADFOptionsSupported;
        if (source.adfReverseOrder() == 1) a3.byADFReverseOrder = 1;
        if (source.detectEndOfPage() == 1) a3.byADFCanDetectEndOfPage = pd_pADF2Cap->byADFCanDetectEndOfPage = 1;
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapabilitiesTicketADF2: input source adf %d", i);
        return result;
    }
    return result;
}

void NembroScan::StartFeederRecords(bool scrollFed)
{
    const WORD type = scrollFed ? ADF_TYPE_SCROLL : ADF_TYPE_FLATBED;
    pd_pADFCap->byHasADF = pd_pADF2Cap->byHasADF = pd_pADF3Cap->byHasADF = 1;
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
    to.wOpticalResolution = from.wOpticalResolution;
    to.wMaximumXResolution = from.wMaximumXResolution;
    to.wMaximumYResolution = from.wMaximumYResolution;
    to.wMinimumResolution = from.wMinimumResolution;
    to.dwMaximumWidth = from.dwMaximumWidth;
    to.dwMinimumWidth = from.dwMinimumWidth;
    to.dwMaximumHeight = from.dwMaximumHeight;
    to.dwMinimumHeight = from.dwMinimumHeight;
    std::memcpy(to.byColorBitsPerChannel, from.byColorBitsPerChannel, BITS_PER_CHANNEL_ENTRIES);
    std::memcpy(to.byGreyBitsPerChannel, from.byGreyBitsPerChannel, BITS_PER_CHANNEL_ENTRIES);
}

template <class To, class From>
void orFeederMasks(To& to, const From& from)
{
    to.dwScanModesSupported |= from.dwScanModesSupported;
    to.dwScanOptionsSupported |= from.dwScanOptionsSupported;
    to.wGreyChannelsSupported |= from.wGreyChannelsSupported;
}

}  // namespace

void NembroScan::FeederRecordsFromScanner()
{
    const SCANNER_CAPABILITIES& s = *pd_pScannerCap;
    const auto take = [&s](auto& feeder) {
        copyFeederFields(feeder, s);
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
    orFeederMasks(*pd_pADF2Cap, *pd_pADF3Cap);
    orFeederMasks(*pd_pADFCap, *pd_pADF2Cap);
}

void NembroScan::SetFeederLimits(const ModeLimits& chosen)
{
    const bool opticalFromX = chosen.maximumY < chosen.maximumX;
    ADF3_CAPABILITIES& a3 = *pd_pADF3Cap;
    a3.wMaximumXResolution = Cut16(chosen.maximumX);
    a3.wMaximumYResolution = Cut16(chosen.maximumY);
    a3.wMinimumResolution = Cut16(chosen.minimumX);
    a3.wOpticalResolution = opticalFromX ? a3.wMaximumXResolution : a3.wMaximumYResolution;
    copyFeederFields(*pd_pADF2Cap, a3);
    copyFeederFields(*pd_pADFCap, a3);
}

nembro_status NembroScan::ConvertCapabilities2xTicket(const ScanCapabilities2x& caps2x)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:ConvertCapabilities2xTicket: entry");
    const _QVL_Sequence<InputSource2x> sources = caps2x.inputSources();
    for (uint32_t i = 0; i < sources.length(); ++i) {
        const InputSource2x& source = sources[i];
        const WORD method = ResolutionScanMethod(source.inputSourceType());
        RES_CAPABILITIES& res = *pd_pResCaps[method];
        res.wContinuousResolutionCount = 0;
        res.wDiscreteResolutionCount = 0;
        const _QVL_Sequence<Quantization> entries = source.quantization();
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapabilities2xTicket wScanMethod %d", method);
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCap2xTicket: lQuantizationLen %d ", entries.length());
        for (uint32_t q = 0; q < entries.length(); ++q) {
            const Quantization& entry = entries[q];
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCap2xTicket: ColorMode %d bitdepth %d, MinRes %d, NumCCD %d",
                       entry.colorModeType(), entry.bitDepth(), entry.minQuantRes(), entry.NumCCD());
            DWORD mode = 0;
            if (entry.colorModeType() == kSrgb) mode = T_COLOR;
            else if (entry.colorModeType() == kColorS3L) mode = T_COLOR_S3L;
            else if (entry.colorModeType() == kGrey)
                mode = entry.bitDepth() > kBwDepth ? T_GREYSCALE : entry.bitDepth() == kBwDepth ? T_BW : 0;
            else continue;
            res.dwUseLegacyValues = 0;
            const bool continuous = entry.Multiplier() == 1;
            const uint32_t count = continuous ? res.wContinuousResolutionCount : res.wDiscreteResolutionCount;
            const uint32_t capacity = continuous ? MAX_CONTINUOUS_RESOLUTIONS : MAX_DISCRETE_RESOLUTIONS;
            if (count >= capacity) {
                NEMBRO_LOG(kNembroLogProgress,
                           "NembroScan:ConvertCap2xTicket: wScanMethod %d list full at %d entries, entry %d dropped",
                           method, count, q);
                continue;
            }
            if (continuous) {
                CONTINUOUS_RESOLUTION2& r = res.ContinuousResolutions[res.wContinuousResolutionCount++];
                r.dwScanModesSupported = mode;
                r.byXYMustBeEqual = 0;
                r.byNativeResolution = 1;
                r.byNumberOfCCDs = static_cast<BYTE>(entry.NumCCD());
                r.wMinimumXResolution = r.wMinimumYResolution = Cut16(entry.minQuantRes());
                r.wMaximumXResolution = r.wMaximumYResolution = Cut16(entry.maxQuantRes());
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
    NEMBRO_LOG(kNembroLogRecords, "HasControlPanel   : %ld", wide(caps->byHasControlPanel));
    NEMBRO_LOG(kNembroLogRecords, "SupportedValues   : %ld", wide(caps->dwSupportedValues));
    NEMBRO_LOG(kNembroLogRecords, "SupportedStrings  : %ld", wide(caps->dwSupportedStrings));
    NEMBRO_LOG(kNembroLogRecords, "DestListEntries   : %ld", wide(caps->dwDestinationListEntries));
    NEMBRO_LOG(kNembroLogRecords, "MaxDestListEntryLen:%ld", wide(caps->dwMaxDestinationListEntryLength));
    NEMBRO_LOG(kNembroLogRecords, " ");
}

void NembroScan::LogCompressionCaps(const COMPRESSION_CAPABILITIES* caps)
{
    NEMBRO_LOG(kNembroLogRecords, "NembroScan::<<LogCompressionCaps>>");
    NEMBRO_LOG(kNembroLogRecords, "TypesOfCompression       : %ld", wide(caps->dwTypesOfCompression));
    NEMBRO_LOG(kNembroLogRecords, "DefaultCompressionType   : %ld", wide(caps->dwDefaultCompressionType));
    NEMBRO_LOG(kNembroLogRecords, "CompressionLongevity     : %ld", wide(caps->dwCompressionLongevity));
    NEMBRO_LOG(kNembroLogRecords, "JPEGLevelMinimum         : %ld", wide(caps->dwJPEGLevelMinimum));
    NEMBRO_LOG(kNembroLogRecords, "JPEGLevelMaximum         : %ld", wide(caps->dwJPEGLevelMaximum));
    NEMBRO_LOG(kNembroLogRecords, "CompressionOptions       : %ld", wide(caps->dwCompressionOptions));
    NEMBRO_LOG(kNembroLogRecords, "MaxHWCompressionRes      : %d", caps->wMaxHWCompressionResolution);
    NEMBRO_LOG(kNembroLogRecords, "ExcludeColorCompressTypes: %ld", wide(caps->dwExcludeColorCompressionTypes));
    NEMBRO_LOG(kNembroLogRecords, "ExcludeGreyCompressTypes : %ld", wide(caps->dwExcludeGreyscaleCompressionTypes));
    NEMBRO_LOG(kNembroLogRecords, "ExcludeBWCompressionTypes: %ld", wide(caps->dwExcludeBWCompressionTypes));
    NEMBRO_LOG(kNembroLogRecords, " ");
}
