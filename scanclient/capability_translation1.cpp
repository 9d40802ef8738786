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

    const _QVL_Sequence<InputSource> sources = caps.inputSources();
    bool platen = false;
    bool feeder = false;
    for (uint32_t i = 0; i < sources.length(); ++i) {
        platen = platen || sources[i].inputSourceType() == kPlaten;
        feeder = feeder || sources[i].inputSourceType() == kAdf;
    }
    if (platen) pd_pScannerCap->wPaperPath = T_PATH_FLATBED;
    else if (feeder) pd_pScannerCap->wPaperPath = T_PATH_SCROLL;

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
        s.dwMinimumHeight = ToolkitUnits(window.yStart(), pd_pixel_units);
        s.dwMaximumHeight = ToolkitUnits(window.yExtent(), pd_pixel_units);
        s.dwMinimumWidth = ToolkitUnits(window.xStart(), pd_pixel_units);
        s.dwMaximumWidth = ToolkitUnits(window.xExtent(), pd_pixel_units);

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
                if (depth == kGreyDepth) {
                    s.dwScanModesSupported |= T_GREYSCALE;
                    s.wGreyChannelsSupported = GreyChannels(mode.greyChannels());
                    grey = limitsOf(mode);
                } else if (depth == kBwDepth) {
                    s.dwScanModesSupported |= T_BW;
                    if (mode.bwDither() == 1) s.dwScanOptionsSupported |= BW_DITHER;
                }
            }
        }
        ModeLimits chosen;
        if (s.dwScanModesSupported & T_COLOR) {
            chosen = colour.chosen();
            if (chosen.preview == 1) s.dwScanOptionsSupported |= PREVIEW;
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapTicketBase: input: is %d dwScanOptionsSupported %d", i,
                       s.dwScanOptionsSupported);
        } else if (s.dwScanModesSupported & T_GREYSCALE) {
            chosen = grey;
            if (chosen.preview == 1) s.dwScanOptionsSupported |= PREVIEW;
        } else {
            return SCAN_STATUS_INVALID_PARAMETER;
        }
        s.wMaximumXResolution = Cut16(chosen.maximumX);
        s.wMaximumYResolution = Cut16(chosen.maximumY);
        s.wMinimumResolution = Cut16(chosen.minimumX);
        s.wOpticalResolution = std::max(s.wMaximumXResolution, s.wMaximumYResolution);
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
    caps->dwCompressionLongevity = 1;
    caps->dwCompressionOptions = COMPRESSION_OPTION_JPEG_LEVEL;
    const _QVL_Sequence<ColorMode> modes = source.colorModes();
    NEMBRO_LOG(kNembroLogDetail, "NembroScan::FillOutCompressionCaps: inputSource.colorModes().length() %ld",
               wide(modes.length()));
    struct Pass {
        uint32_t type;
        uint32_t depth;
    };
    constexpr Pass kPasses[] = {{kSrgb, kDescribingColourDepth}, {kSycc, kDescribingColourDepth}, {kGrey, kGreyDepth}};
    bool jpeg = false;
    bool none = false;
    bool greyJpeg = false;
    for (uint32_t p = 0; p < std::size(kPasses); ++p) {
        for (uint32_t cm = 0; cm < modes.length(); ++cm) {
            const ColorMode& mode = modes[cm];
            NEMBRO_LOG(kNembroLogDetail,
                       "NembroScan::FillOutCompressionCaps: colorMode.Type() %ld SRGB %d SYCC %d Grey %d bitdepth %dcm %d",
                       wide(mode.colorModeType()), kSrgb, kSycc, kGrey, mode.bitDepth(), cm);
            if (mode.colorModeType() != kPasses[p].type || mode.bitDepth() != kPasses[p].depth) continue;
            const _QVL_Sequence<uint32_t> types = mode.compressionTypes();
            const RangeValue q = mode.compressionQFactor();
            for (uint32_t ct = 0; ct < types.length(); ++ct) {
                NEMBRO_LOG(kNembroLogDetail,
                           "NembroScan::FillOutCompressionCaps: colorMode.compressionTypes()[ct] %ld JPEG %d none %d ct %d",
                           wide(types[ct]), kCompressionJpeg, kCompressionNone, ct);
                if (types[ct] == kCompressionJpeg) {
                    if (p == 0 || !jpeg) {
                        caps->dwTypesOfCompression |= COMPRESSION_JPEG;
                        caps->dwJPEGLevelMinimum = static_cast<DWORD>(q.minimum());
                        caps->dwJPEGLevelMaximum = static_cast<DWORD>(q.maximum());
                    }
                    jpeg = true;
                    if (p == 2) greyJpeg = true;
                } else if (types[ct] == kCompressionNone) {
                    if (p == 0 || !none) caps->dwTypesOfCompression |= COMPRESSION_NONE;
                    none = true;
                }
            }
        }
    }
    if (jpeg) caps->dwDefaultCompressionType = COMPRESSION_JPEG;
    if (!greyJpeg) caps->dwExcludeGreyscaleCompressionTypes |= COMPRESSION_JPEG;
    caps->dwExcludeBWCompressionTypes |= COMPRESSION_JPEG;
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
            a3.dwMinimumHeight = ToolkitUnits(window.yStart(), pd_pixel_units);
            a3.dwMaximumHeight = ToolkitUnits(window.yExtent(), pd_pixel_units);
            a3.dwMinimumWidth = ToolkitUnits(window.xStart(), pd_pixel_units);
            a3.dwMaximumWidth = ToolkitUnits(window.xExtent(), pd_pixel_units);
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
                    if (depth == kBwDepth) {
                        a3.dwScanModesSupported |= T_BW;
                        if (mode.bwDither() == 1) a3.dwScanOptionsSupported |= BW_DITHER;
                    } else {
                        a3.dwScanModesSupported |= T_GREYSCALE;
                        a3.wGreyChannelsSupported = GreyChannels(mode.greyChannels());
                        grey = limitsOf(mode);
                    }
                }
            }
            a3.dwScanOptionsSupported |= PIXEL_COORDINATES;
            SpreadFeederMasks();
            ModeLimits chosen;
            if (pd_pADFCap->dwScanModesSupported & T_COLOR) chosen = colour.chosen();
            else if (pd_pADFCap->dwScanModesSupported & T_GREYSCALE) chosen = grey;
            else result = SCAN_STATUS_INVALID_PARAMETER;
            SetFeederLimits(chosen, chosen.maximumY < chosen.maximumX);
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
