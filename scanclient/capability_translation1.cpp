// The first generation's capability answer as the toolkit's records, by the
// second generation's rules: windows in a clean-window record, resolutions
// and quality factors as ranges, feeder properties in their own record, and
// no adapter.
#include "scanclient/capability_translation.h"

using namespace capability;

namespace {

// What sets the first generation's answer and log apart.
struct Generation1 {
    using Capabilities = ScanCapabilities;
    using Source = InputSource;
    using Mode = ColorMode;

    // The method names of the first generation carry no suffix.
    static constexpr const char* kSuffix = "";
    // Its log leaves out the lines of the finer steps.
    static constexpr bool kLogsEveryStep = false;
    // Grey depths go in by plain insertion.
    static constexpr bool kSwapsGreyDepths = false;
    static constexpr bool kHasAdapter = false;
    static constexpr SourceName kSourceNames[] = {{kPlaten, kNembroLogProgress, "Platen"},
                                                  {kAdf, kNembroLogDetail, "ADF "}};

    static SourceWindow Window(const Source& s)
    {
        const ScanWindow w = s.cleanWindow();
        return {w.xStart(), w.xExtent(), w.yStart(), w.yExtent()};
    }
    static FeederProperties Feeder(const Source& s)
    {
        const AdfProperties p = s.adfProperties();
        return {p.scrollFed(), p.adfReverseOrder(), p.detectEndOfPage()};
    }
    static ModeLimits Limits(const Mode& m)
    {
        return {m.xResolution().minimum(), m.xResolution().maximum(), m.yResolution().maximum(), m.previewSupported()};
    }
    static QualityRange Quality(const Mode& m)
    {
        const RangeValue q = m.compressionQFactor();
        return {q.minimum(), q.maximum()};
    }

    static void LogPlatenMode(const std::unique_ptr<CLog>& pd_log, uint32_t modeType, uint32_t)
    {
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:ConvertCapabilitiesTicketBase:colorMode %d ", modeType);
    }
    static void LogCompressionMode(const std::unique_ptr<CLog>& pd_log, uint32_t, uint32_t type, uint32_t depth,
                                   uint32_t cm)
    {
        NEMBRO_LOG(kNembroLogDetail,
                   "NembroScan::FillOutCompressionCaps: colorMode.Type() %ld SRGB %d SYCC %d Grey %d bitdepth %dcm %d",
                   Wide(type), kSrgb, kSycc, kGrey, depth, cm);
    }
    static void LogCompressionType(const std::unique_ptr<CLog>& pd_log, uint32_t, uint32_t code, uint32_t ct)
    {
        NEMBRO_LOG(kNembroLogDetail,
                   "NembroScan::FillOutCompressionCaps: colorMode.compressionTypes()[ct] %ld JPEG %d none %d ct %d",
                   Wide(code), kCompressionJpeg, kCompressionNone, ct);
    }
};

}  // namespace

nembro_status NembroScan::ConvertCapabilitiesTicket(const ScanCapabilities& caps)
{
    return TranslateCapabilities<Generation1>(caps);
}
