// The first generation's capability answer as the toolkit's records, by the
// second generation's rules: windows in a clean-window record, resolutions
// and quality factors as ranges, feeder properties in their own record, and
// no adapter.
#include <algorithm>

#include "scanclient/capability_rules.h"
#include "scanclient/nembro_scan.h"
#include "scanclient/nembro_scan_log.h"

using namespace capability;

namespace {

ModeLimits limitsOf(const ColorMode& m)
{
    return {m.xResolution().minimum(), m.xResolution().maximum(), m.yResolution().maximum(), m.previewSupported()};
}

long wide(uint32_t v)
{
    return static_cast<long>(v);
}

}  // namespace

nembro_status NembroScan::ConvertCapabilitiesTicket(const ScanCapabilities& caps)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:ConvertCapTicket: entry");
    const _Nembro_String model = caps.modelId();
    if (model.is_null()) return SCAN_STATUS_INVALID_PARAMETER;
    CopyModel(pd_pScannerCap->byModelNumber, model);
    pd_scan_vendor = caps.scanVendor();
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapabilitiesTicket: pd_scan_vendor %d", pd_scan_vendor);
    FillOutControlPanelCaps(caps.maxFrontPanelEntries(), pd_pControlPanelCap.get());
    ConvertCapabilitiesTicketStandard(caps.coordinates());

    SetPaperPath(*pd_pScannerCap, caps.inputSources());

    nembro_status status = ConvertCapabilitiesTicketBase(caps);
    if (status == NEMBRO_SUCCESS) status = ConvertCapabilitiesTicketDuplex(caps);
    if (status == NEMBRO_SUCCESS) status = ConvertCapabilitiesTicketADF(caps);
    // A first-generation device has no adapter, whatever the steps found.
    pd_pQPX3Cap->byHasQPX = pd_pQPXCap->byHasQPX = 0;
    return status;
}

nembro_status NembroScan::ConvertCapabilitiesTicketBase(const ScanCapabilities& caps)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:ConvertCapabilitiesTicketBase: entry");
    SCANNER_CAPABILITIES& s = *pd_pScannerCap;
    const _QVL_Sequence<InputSource> sources = caps.inputSources();
    for (uint32_t i = 0; i < sources.length(); ++i) {
        const InputSource& source = sources[i];
        const uint32_t type = source.inputSourceType();
        if (type == kPlaten)
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapTicketBase: InputSource %d Type Platen", i);
        else if (type == kAdf)
            NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketBase: InputSource %d Type ADF ", i);
        else
            NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketBase: InputSource %d Type GOK ", i);
        if (type != kPlaten && !(type == kAdf && s.wPaperPath == T_PATH_SCROLL)) {
            NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketBase: skip input source ADF (& not scrollfed) %d",
                       i);
            continue;
        }
        const ScanWindow window = source.cleanWindow();
        SetWindow(s, window.xStart(), window.xExtent(), window.yStart(), window.yExtent(), pd_pixel_units);

        const _QVL_Sequence<ColorMode> modes = source.colorModes();
        ColourChoice colour;
        ModeLimits grey;
        for (uint32_t m = 0; m < modes.length(); ++m) {
            const ColorMode& mode = modes[m];
            const uint32_t modeType = mode.colorModeType();
            const uint32_t depth = mode.bitDepth();
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapabilitiesTicketBase:colorMode %d ", modeType);
            if (IsColour(modeType)) {
                s.dwScanModesSupported |= modeType == kColorS3L ? T_COLOR_S3L : T_COLOR;
                s.wRawPixelOrder = mode.rgbPixelOrder() == 1 ? PIXEL_ORDER_RGB : PIXEL_ORDER_BGR;
                const BYTE perChannel = static_cast<BYTE>(depth / 3);
                if (InsertDepth(s.byColorBitsPerChannel, perChannel).outcome == Insertion::Added)
                    NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketBase: Adding bitdepth [%d]", perChannel);
                colour.offer(modeType, depth, limitsOf(mode));
            } else if (modeType == kGrey) {
                NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketBase: Gray length");
                InsertDepth(s.byGreyBitsPerChannel, static_cast<BYTE>(depth));
                TakeGreyMode(s, depth, mode.bwDither(), mode.greyChannels(), limitsOf(mode), grey, false);
            }
        }
        const ModeLimits* chosen = ChooseDescribingMode(s.dwScanModesSupported, colour, grey, s.dwScanOptionsSupported);
        if (chosen == nullptr) return SCAN_STATUS_INVALID_PARAMETER;
        if (s.dwScanModesSupported & T_COLOR)
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapTicketBase: input: is %d dwScanOptionsSupported %d", i,
                       s.dwScanOptionsSupported);
        SetScannerResolutions(s, *chosen);
        FillOutCompressionCaps(source, pd_pCompressionCap.get());
        const COMPRESSION_CAPABILITIES& c = *pd_pCompressionCap;
        NEMBRO_LOG(kNembroLogDetail,
                   "NembroScan:ConvertCapTicketBase: input: Platen/Scroll %d dwTypesOfCompression %d ExcludeGreyscale "
                   "%d ExcludeBW %d",
                   i, c.dwTypesOfCompression, c.dwExcludeGreyscaleCompressionTypes, c.dwExcludeBWCompressionTypes);
        return NEMBRO_SUCCESS;
    }
    return NEMBRO_SUCCESS;
}

void NembroScan::FillOutCompressionCaps(const InputSource& source, COMPRESSION_CAPABILITIES* caps)
{
    CompressionOffer offer(*caps);
    const _QVL_Sequence<ColorMode> modes = source.colorModes();
    NEMBRO_LOG(kNembroLogDetail, "NembroScan::FillOutCompressionCaps: inputSource.colorModes().length() %ld",
               wide(modes.length()));
    for (uint32_t p = 0; p < CompressionOffer::kPassCount; ++p) {
        for (uint32_t cm = 0; cm < modes.length(); ++cm) {
            const ColorMode& mode = modes[cm];
            NEMBRO_LOG(kNembroLogDetail,
                       "NembroScan::FillOutCompressionCaps: colorMode.Type() %ld SRGB %d SYCC %d Grey %d bitdepth %dcm %d",
                       wide(mode.colorModeType()), kSrgb, kSycc, kGrey, mode.bitDepth(), cm);
            if (!CompressionOffer::Treats(p, mode.colorModeType(), mode.bitDepth())) continue;
            const _QVL_Sequence<uint32_t> types = mode.compressionTypes();
            const RangeValue q = mode.compressionQFactor();
            for (uint32_t ct = 0; ct < types.length(); ++ct) {
                NEMBRO_LOG(kNembroLogDetail,
                           "NembroScan::FillOutCompressionCaps: colorMode.compressionTypes()[ct] %ld JPEG %d none %d ct %d",
                           wide(types[ct]), kCompressionJpeg, kCompressionNone, ct);
                offer.Take(p, types[ct], q.minimum(), q.maximum());
            }
        }
    }
    offer.Finish();
    LogCompressionCaps(caps);
}

nembro_status NembroScan::ConvertCapabilitiesTicketDuplex(const ScanCapabilities& caps)
{
    const _QVL_Sequence<InputSource> sources = caps.inputSources();
    for (uint32_t i = 0; i < sources.length(); ++i) {
        const InputSource& source = sources[i];
        if (source.inputSourceType() != kAdfDuplex) {
            NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapabilitiesTicketDuplex: skip input source not duplex %d",
                       i);
            continue;
        }
        const ScanWindow window = source.cleanWindow();
        SetDuplexLimits(window.xStart(), window.xExtent(), window.yStart(), window.yExtent(), source.online());
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapabilitiesTicketDuplex: input source %d - duplex ", i);
    }
    return NEMBRO_SUCCESS;
}

nembro_status NembroScan::ConvertCapabilitiesTicketADF(const ScanCapabilities& caps)
{
    ADF3_CAPABILITIES& a3 = *pd_pADF3Cap;
    pd_pADFCap->byHasADF = pd_pADF2Cap->byHasADF = a3.byHasADF = 0;
    nembro_status result = NEMBRO_SUCCESS;
    const _QVL_Sequence<InputSource> sources = caps.inputSources();
    for (uint32_t i = 0; i < sources.length(); ++i) {
        const InputSource& source = sources[i];
        if (source.inputSourceType() != kAdf) {
            NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapabilitiesTicketADF: Skip: input source is not adf %d", i);
            continue;
        }
        const AdfProperties feeder = source.adfProperties();
        StartFeederRecords(feeder.scrollFed() != 0);
        if (pd_pScannerCap->wPaperPath == T_PATH_SCROLL) {
            NEMBRO_LOG(kNembroLogProgress,
                       "NembroScan:ConvertCapabilitiesTicketADF: pd_pScannerCap->wPaperPath == T_PATH_SCROLL %d",
                       pd_pScannerCap->wPaperPath);
            FeederRecordsFromScanner();
        } else {
            const ScanWindow window = source.cleanWindow();
            SetWindow(a3, window.xStart(), window.xExtent(), window.yStart(), window.yExtent(), pd_pixel_units);
            const _QVL_Sequence<ColorMode> modes = source.colorModes();
            ColourChoice colour;
            ModeLimits grey;
            for (uint32_t m = 0; m < modes.length(); ++m) {
                const ColorMode& mode = modes[m];
                const uint32_t modeType = mode.colorModeType();
                const uint32_t depth = mode.bitDepth();
                if (IsColour(modeType)) {
                    a3.dwScanModesSupported |= modeType == kColorS3L ? T_COLOR_S3L : T_COLOR;
                    InsertDepth(a3.byColorBitsPerChannel, static_cast<BYTE>(depth / 3));
                    colour.offer(modeType, depth, limitsOf(mode));
                } else if (modeType == kGrey) {
                    InsertDepth(a3.byGreyBitsPerChannel, static_cast<BYTE>(depth));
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
        if (feeder.adfReverseOrder() == 1) a3.byADFReverseOrder = 1;
        if (feeder.detectEndOfPage() == 1) a3.byADFCanDetectEndOfPage = pd_pADF2Cap->byADFCanDetectEndOfPage = 1;
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapabilitiesTicketADF: input source adf %d", i);
        return result;
    }
    return result;
}
