// The transparent-media adapter's sources (film strips and mounted slides)
// as the adapter's records, one template and one medium per source kind.
// Colour and grey modes go into the adapter record and spread to the
// medium; black and white, dithering, infrared and preview go the other way.
#include <cstring>

#include "diag/record_dumps.h"
#include "scanclient/capability_rules.h"
#include "scanclient/nembro_scan.h"
#include "scanclient/nembro_scan_log.h"

using namespace capability;

namespace {

// The fixed values of one adapter source kind, which the device's answer does not supply. The
// table below is indexed by inputSourceType less kTmaBase, so its order must follow the device's
// codes.
struct TemplateKind {
    BYTE defaultMedia;
    WORD templateType;
};
// By template index: film holds negative strips, slides are mounted.
constexpr TemplateKind kTemplateKinds[kTemplateCount] = {{MEDIA_TYPE_NEGATIVE, TEMPLATE_STRIP},
                                                        {MEDIA_TYPE_POSITIVE, TEMPLATE_MOUNTED}};

// Keeps what later describes the whole source; the designators are positional, so the order must
// match ModeLimits: minimum X, maximum X, maximum Y, preview.
ModeLimits limitsOf(const ColorMode2& m)
{
    return {m.minimumXResolution(), m.maximumXResolution(), m.maximumYResolution(), m.previewSupported()};
}

}  // namespace

// Fills the adapter, template and media records in one pass over the sources. pd_pixel_units must
// be nonzero by then, because SetWindow divides by it, and the scanner record must already hold
// the model number copied here. Mode bits, depth lists and the adapter's maxima are added to what
// the records hold on entry; nothing here clears them.
nembro_status NembroScan::ConvertCapabilitiesTicketQPX2(const ScanCapabilities2& caps)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:ConvertCapabilitiesTicketQPX2: entry");
    QPX_CAPABILITIES& qpx = *pd_pQPXCap;
    QPX3_CAPABILITIES& qpx3 = *pd_pQPX3Cap;
    // Cleared before the loop and raised inside it, so a device without film or slide sources
    // leaves both flags 0 and still returns success.
    qpx3.byHasQPX = qpx.byHasQPX = 0;
    const _QVL_Sequence<InputSource2> sources = caps.inputSources();
    for (uint32_t i = 0; i < sources.length(); ++i) {
        const InputSource2& source = sources[i];
        const uint32_t type = source.inputSourceType();
        // This chain writes the log alone; the test after it decides which sources are converted.
        if (type == kPlaten)
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapTicketQPX2: InputSource2 %d (Platen) inputSourceLen %d",
                       i, sources.length());
        else if (type == kTmaFilm)
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapTicketQPX2: InputSource2 is:%d type:%d(TMA_Film) ", i,
                       type);
        else if (type == kTmaSlide)
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapTicketQPX2: InputSource2 is:%d type:%d (TMA_Slide) ",
                       i, type);
        else
            NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketQPX2: InputSource2 %d Type ADF or other %d", i,
                       type);
        // Letting just the two adapter codes through also keeps the index computed below within
        // the two templates.
        if (type != kTmaFilm && type != kTmaSlide) {
            NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketQPX2: skip input source QPX %d", i);
            continue;
        }
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapTicketQPX2: input source %d", type);
        qpx3.byHasQPX = qpx.byHasQPX = 1;
        // Copies the whole fixed-length field, since a model number that fills it has no
        // terminator.
        std::memcpy(qpx3.byModelNumber, pd_pScannerCap->byModelNumber, MODEL_NUMBER_LENGTH);
        std::memcpy(qpx.byModelNumber, pd_pScannerCap->byModelNumber, MODEL_NUMBER_LENGTH);
        qpx3.byCanDetectTemplate = 1;
        qpx3.wNumTemplates = kTemplateCount;
        qpx3.wLampWarmupTime = qpx.wLampWarmupTime = 0;

        // Film, code 4, gives 4 - 4 = 0 and slides, code 5, give 1; the same index picks the
        // template record, the media record and the table row.
        const uint32_t index = type - kTmaBase;
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapTicketQPX2: source %d TMA_Base %d TMA_type %d", type,
                   kTmaBase, index);
        TEMPLATE_CAPABILITIES& tmpl = *pd_pTemplateCap[index];
        MEDIA_CAPABILITIES& media = *pd_pMediaCap[index];
        tmpl.byDefaultMediaType = kTemplateKinds[index].defaultMedia;
        tmpl.wTemplateType = kTemplateKinds[index].templateType;
        // The extents are last coordinates, so the conversion adds one before scaling: at 1200
        // units per inch an extent of 1199 becomes 1200 * 300 / 1200 = 300, one inch, and a start
        // of 0 becomes 300 / 1200, truncated to 0.
        SetWindow(tmpl, source.xStart(), source.xExtent(), source.yStart(), source.yExtent(), pd_pixel_units);
        tmpl.wRotation = 0;

        // The last adapter source gives the minima; the maxima are the
        // largest over all of them.
        qpx.dwMinimumHeight = tmpl.dwMinimumHeight;
        qpx.dwMinimumWidth = tmpl.dwMinimumWidth;
        // If film reaches 900 and slides 600, the adapter's maximum stays 900 while its minimum is
        // that of the slides.
        qpx.dwMaximumHeight = std::max(qpx.dwMaximumHeight, tmpl.dwMaximumHeight);
        qpx.dwMaximumWidth = std::max(qpx.dwMaximumWidth, tmpl.dwMaximumWidth);

        qpx.dwGammaBytesPerEntry = media.dwGammaBytesPerEntry = 1;
        qpx.dwGammaEntriesPerChannel = media.dwGammaEntriesPerChannel = kGammaTableSize;
        qpx.dwGammaMaxEntryValue = media.dwGammaMaxEntryValue = kGammaTableSize - 1;
        // A plain assignment, so it has to come before the mode loop, which adds infrared,
        // dithering and preview to these options with OR.
        qpx.dwScanOptionsSupported = media.dwScanOptionsSupported = PIXEL_COORDINATES;

        const _QVL_Sequence<ColorMode2> modes = source.colorModes();
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapTicketQPX2: precolormode colorModeLen %d ",
                   modes.length());
        // Counted ahead of the main loop because the choice of limits there depends on the total,
        // which is not known while the first colour mode is being read.
        uint32_t colourModes = 0;
        for (uint32_t m = 0; m < modes.length(); ++m)
            if (IsColour(modes[m].colorModeType())) ++colourModes;
        ModeLimits colour;
        ModeLimits grey;
        uint16_t bestX = 0;
        for (uint32_t m = 0; m < modes.length(); ++m) {
            const ColorMode2& mode = modes[m];
            const uint32_t modeType = mode.colorModeType();
            if (IsColour(modeType)) {
                qpx.dwScanModesSupported |= modeType == kColorS3L ? T_COLOR_S3L : T_COLOR;
                // The medium takes the adapter's whole mode set, not just the bit of this mode.
                media.dwScanModesSupported |= qpx.dwScanModesSupported;
                // An adapter's colour mode announces infrared in bwDither.
                NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapTicketQPX2: IR Supported %d  ", mode.bwDither());
                if (mode.bwDither() == 1) {
                    media.dwScanOptionsSupported |= IR;
                    qpx.dwScanOptionsSupported |= media.dwScanOptionsSupported;
                    NEMBRO_LOG(kNembroLogProgress,
                               "NembroScan:ConvertCapTicketQPX2: detected IR dwScanOptionsSupported %d  ",
                               static_cast<int>(qpx.dwScanOptionsSupported));
                }
                NEMBRO_LOG(kNembroLogProgress,
                           "NembroScan:ConvertCapTicketQPX2: colorModeType %d(ColorSRGB =1) (ColorSYCC = 4) (Color_S3L "
                           "= 11) ",
                           modeType);
                // A colour mode's depth covers all three channels, while the lists hold bits per
                // channel: 24 becomes 8 and 48 becomes 16.
                const BYTE d = static_cast<BYTE>(mode.bitDepth() / 3);
                // Stops at a slot that already holds the depth, so duplicates are not added, and
                // otherwise stores it in the first empty slot. With 8 in slot 0, a depth of 16
                // passes it and lands in slot 1. When all seven slots hold other depths, the new
                // one is dropped.
                for (uint32_t k = 0; k < kDepthSlots && media.byColorBitsPerChannel[k] != d; ++k) {
                    if (media.byColorBitsPerChannel[k] != 0) {
                        NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapTicketQPX2: Color BBC !=0 [%d] bd %d",
                                   media.byColorBitsPerChannel[k], k);
                        continue;
                    }
                    media.byColorBitsPerChannel[k] = d;
                    NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapTicketQPX2: pQPX3Media Adding bitdepth [%d]", d);
                    // The adapter's list is filled at the medium's slot number, and just where
                    // that slot is empty, so a depth from an earlier source is not overwritten.
                    if (qpx.byColorBitsPerChannel[k] == 0) {
                        qpx.byColorBitsPerChannel[k] = d;
                        NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapTicketQPX2: pQPXCap Adding bitdepth [%d]", d);
                    }
                    break;
                }
                // A lone colour mode describes the source whatever its maximum, even one of 0,
                // which the comparison below would turn down.
                if (colourModes == 1) {
                    NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketQPX2: 1 color mode");
                    colour = limitsOf(mode);
                } else if (mode.maximumXResolution() > bestX) {
                    // Among several colour modes the highest horizontal maximum wins, and the
                    // first one wins a tie: with maxima 600, 1200 and 1200 the second mode's
                    // limits stay.
                    colour = limitsOf(mode);
                    bestX = Cut16(mode.maximumXResolution());
                    NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketQPX2: color mode max res %d", bestX);
                }
            } else if (modeType == kGrey) {
                NEMBRO_LOG(kNembroLogDetail, "NembroScan:ConvertCapTicketQPX2: Gray length");
                // Each grey mode's depth is listed here, in the order offered, but just depths 8
                // and 1 set a scan mode below. A 16-bit grey mode therefore adds a depth and
                // nothing else.
                const Insertion at = InsertDepth(media.byGreyBitsPerChannel, static_cast<BYTE>(mode.bitDepth()));
                if (at.outcome == Insertion::Added && qpx.byGreyBitsPerChannel[at.slot] == 0)
                    qpx.byGreyBitsPerChannel[at.slot] = media.byGreyBitsPerChannel[at.slot];
                if (mode.bitDepth() == kGreyDepth) {
                    qpx.dwScanModesSupported |= T_GREYSCALE;
                    media.dwScanModesSupported |= qpx.dwScanModesSupported;
                    media.wGreyChannelsSupported = GreyChannels(mode.greyChannels());
                    qpx.wGreyChannelsSupported = media.wGreyChannelsSupported;
                    // A later 8-bit grey mode replaces the limits of an earlier one.
                    grey = limitsOf(mode);
                } else if (mode.bitDepth() == kBwDepth) {
                    // Black and white records no limits, so it cannot by itself satisfy the choice
                    // of a describing mode after the loop.
                    media.dwScanModesSupported |= T_BW;
                    qpx.dwScanModesSupported |= media.dwScanModesSupported;
                    if (mode.bwDither() == 1) {
                        media.dwScanOptionsSupported |= BW_DITHER;
                        qpx.dwScanOptionsSupported |= media.dwScanOptionsSupported;
                    }
                }
            }
        }

        ModeLimits chosen;
        // Colour is preferred to grey when the medium has both. The rule matches
        // ChooseDescribingMode, but colour limits come from the highest maximum instead of from
        // the sYCC mode, and preview is passed on to the adapter record too.
        if (media.dwScanModesSupported & T_COLOR) {
            chosen = colour;
            if (chosen.preview == 1) {
                media.dwScanOptionsSupported |= PREVIEW;
                qpx.dwScanOptionsSupported |= media.dwScanOptionsSupported;
                NEMBRO_LOG(kNembroLogProgress,
                           "NembroScan:ConvertCapTicketQPX2: input: is %d dwScanOptSupported %d TMA_type %d", i,
                           static_cast<int>(media.dwScanOptionsSupported), index);
            } else {
                NEMBRO_LOG(kNembroLogProgress,
                           "NembroScan:ConvertCapTicketQPX2: No preview: input:is %d dwScanOptSupported %d TMA_type %d",
                           i, static_cast<int>(media.dwScanOptionsSupported), index);
            }
        } else if (media.dwScanModesSupported & T_GREYSCALE) {
            chosen = grey;
            if (chosen.preview == 1) {
                media.dwScanOptionsSupported |= PREVIEW;
                qpx.dwScanOptionsSupported |= media.dwScanOptionsSupported;
            }
        } else {
            // Without a colour or greyscale mode there are no resolutions to report. The return
            // leaves later sources unconverted and the records as filled so far, with byHasQPX
            // already 1, so the status has to be looked at before the flags.
            NEMBRO_LOG(kNembroLogError, "NembroScan:ConvertCapTicketQPX2: PROBLEM: !resolutionFound");
            return SCAN_STATUS_INVALID_PARAMETER;
        }
        // The device's 32-bit resolutions are cut to their low 16 bits. The adapter record takes
        // the same values as the medium by assignment, so the last adapter source converted
        // determines them.
        qpx.wMaximumXResolution = media.wMaximumXResolution = Cut16(chosen.maximumX);
        qpx.wMaximumYResolution = media.wMaximumYResolution = Cut16(chosen.maximumY);
        // A device minimum below kAdapterMinimumResolution is raised to it; a higher one is kept.
        qpx.wMinimumResolution = media.wMinimumResolution =
            std::max(Cut16(chosen.minimumX), kAdapterMinimumResolution);
        // The larger of the two maxima: 2400 across and 4800 down gives 4800.
        qpx.wOpticalResolution = media.wOpticalResolution =
            media.wMaximumYResolution < media.wMaximumXResolution ? media.wMaximumXResolution
                                                                  : media.wMaximumYResolution;
        NEMBRO_LOG(kNembroLogRecords, "NembroScan:ConvertCapTicketQPX2: input source %d  TMA_type %d", type, index);
        DumpTemplateCapabilities(pd_log.get(), &tmpl, kNembroLogRecords);
        DumpMediaCapabilities(pd_log.get(), &media, kNembroLogRecords);
    }
    // Written once after the loop, since both records gather from every adapter source; the
    // template and media records are dumped per source above.
    DumpQPX3Capabilities(pd_log.get(), &qpx3, kNembroLogRecords);
    DumpQPXCapabilities(pd_log.get(), &qpx, kNembroLogRecords);
    return NEMBRO_SUCCESS;
}
