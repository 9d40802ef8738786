// The trace of every toolkit method: its name in the log and the extra level
// bits of its trace lines, so that a level mask picks whole interfaces.
#pragma once

#include "driver/method_frame.h"

namespace scanner_traces {

// The session, the lock and the scan.
inline constexpr MethodTrace OpenScannerSession{"wendrix::OpenScannerSession", 2};
// Being inline, each trace is one object with one address for all files that include this header.
inline constexpr MethodTrace CloseScannerSession{"wendrix::CloseScannerSession", 2};
// 6 is 4 + 2: the 2 that the rest of this group carries, and a 4 that in this table only the two
// lock methods have, so a mask with 4 picks them out.
inline constexpr MethodTrace LockScanner{"wendrix::LockScanner", 6};
inline constexpr MethodTrace UnlockScanner{"wendrix::UnlockScanner", 6};
inline constexpr MethodTrace GetLampStatus{"wendrix::GetLampStatus", 2};
// This trace, LampOff's and InitializeScanner's go to FrameOnly, so those calls show in the log
// although their methods do no work of their own.
inline constexpr MethodTrace LampOn{"wendrix::LampOn", 2};
inline constexpr MethodTrace LampOff{"wendrix::LampOff", 2};
// Search the logs for this spelling; the method's own messages from the capability read use it
// too.
inline constexpr MethodTrace GetScannerCapabilities{"wendrix::GetScannerCababilities", 2};
inline constexpr MethodTrace GetBufferInfo{"wendrix::GetBufferInfo", 2};
inline constexpr MethodTrace InitializeScanner{"wendrix::InitializeScanner", 2};
inline constexpr MethodTrace ResetScanner{"wendrix::ResetScanner", 2};
inline constexpr MethodTrace SetScannerParameters{"wendrix::SetScannerParameters", 2};
inline constexpr MethodTrace SetGammaTable{"wendrix::SetGammaTable", 2};
inline constexpr MethodTrace StartScan{"wendrix::StartScan", 2};
inline constexpr MethodTrace StopScan{"wendrix::StopScan", 2};
// ReadScan calls ReadScanEx, so one such call brings in both traces, and their equal bits let a
// mask treat them alike.
inline constexpr MethodTrace ReadScan{"wendrix::ReadScan", 2};
inline constexpr MethodTrace ReadScanEx{"wendrix::ReadScanEx", 2};

// The document feeder.
inline constexpr MethodTrace GetADFCapabilities{"wendrix::GetADFCapabilities", 2};
inline constexpr MethodTrace ADFPaperFeed{"wendrix::ADFPaperFeed", 2};
inline constexpr MethodTrace ADFIsReady{"wendrix::ADFIsReady", 2};
inline constexpr MethodTrace GetADF2Capabilities{"wendrix::GetADF2Capabilities", 2};
inline constexpr MethodTrace SetADFOptions{"wendrix::SetADFOptions", 2};
// The prefix differs from the neighbouring entries, so a text search for one prefix misses part of
// the feeder's methods. The bits do not follow the prefix: this one has 2, the next movra entry 0.
inline constexpr MethodTrace ADFEjectMedia{"movra::ADFEjectMedia", 2};
inline constexpr MethodTrace ADF2PaperFeed{"wendrix::ADF2PaperFeed", 2};
// From here to ADFEndJob the entries add no bits, so a mask that looks for 2 does not find them by
// their trace.
inline constexpr MethodTrace GetADF3Capabilities{"movra::GetADF3Capabilities", 0};
inline constexpr MethodTrace GetHWDuplexToggleState{"movra::GetHWDuplexToggleState", 0};
inline constexpr MethodTrace SetHWDuplexToggleState{"movra::SetHWDuplexToggleState", 0};
inline constexpr MethodTrace ADFStartJob{"movra::ADFStartJob", 0};
inline constexpr MethodTrace ADFEndJob{"movra::ADFEndJob", 0};
// GetHWPropValue calls this method for the ADF tag. Both carry 2, so a mask picks the outer and
// the inner call together.
inline constexpr MethodTrace ADFSupport{"wendrix::ADFSupport", 2};

// Compression, hardware properties, reservation, SPF and resolutions.
inline constexpr MethodTrace GetCompressionCapabilities{"wendrix::GetCompressionCapabilities", 0};
inline constexpr MethodTrace SetCompressionType{"wendrix::SetCompressionType", 0};
inline constexpr MethodTrace SetCompressionLongevity{"wendrix::SetCompressionLongevity", 0};
inline constexpr MethodTrace SetCompressionOption{"wendrix::SetCompressionOption", 0};
// The two hardware property methods are the only ones in this group with a bit set.
inline constexpr MethodTrace GetHWPropString{"wendrix::GetHWPropString", 2};
inline constexpr MethodTrace GetHWPropValue{"wendrix::GetHWPropValue", 2};
inline constexpr MethodTrace JobReserveHW{"wendrix::JobReserveHW", 0};
inline constexpr MethodTrace JobReleaseHW{"wendrix::JobReleaseHW", 0};
// GetBufferInfo calls this method and, when the state is not start, the next one. Its own trace
// has 2 and theirs 0, so a mask may show the outer call without the inner ones.
inline constexpr MethodTrace GetUserReadyToScanState{"wendrix::GetUserReadyToScanState", 0};
inline constexpr MethodTrace SetUserReadyToScanState{"wendrix::SetUserReadyToScanState", 0};
inline constexpr MethodTrace GetSPFCapabilities{"wendrix::GetSPFCapabilities", 0};
inline constexpr MethodTrace GetSPFData{"wendrix::GetSPFData", 0};
inline constexpr MethodTrace GetResCapabilities{"wendrix::GetResCapabilities", 0};

// The control panel.
inline constexpr MethodTrace GetControlPanelCapabilities{"wendrix::GetControlPanelCapabilities", 2};
// Every panel entry carries 2, as the session and scan entries do, so that bit alone does not
// separate the panel from them.
inline constexpr MethodTrace GetControlPanelValue{"wendrix::GetControlPanelValue", 2};
inline constexpr MethodTrace SetControlPanelValue{"wendrix::SetControlPanelValue", 2};
inline constexpr MethodTrace SetCodePage{"wendrix::SetCodePage", 2};
inline constexpr MethodTrace GetControlPanelString{"wendrix::GetControlPanelString", 2};
inline constexpr MethodTrace SetControlPanelString{"wendrix::SetControlPanelString", 2};
inline constexpr MethodTrace SetControlPanelDestinationString{"wendrix::SetControlPanelDestinationString", 2};

// The transparent-media adapter.
inline constexpr MethodTrace GetQPXCapabilities{"wendrix::GetQPXCapabilities", 0};
// The only entry in the table with bit 1, so a mask can pick it out alone.
inline constexpr MethodTrace QPXIsReady{"movra::QPXIsReady", 1};
inline constexpr MethodTrace QPXLampOn{"movra::QPXLampOn", 0};
inline constexpr MethodTrace QPXLampOff{"movra::QPXLampOff", 0};
inline constexpr MethodTrace GetQPXLampStatus{"movra::GetQPXLampStatus", 0};
inline constexpr MethodTrace GetQPX3Capabilities{"wendrix::GetQPX3Capabilities", 0};
inline constexpr MethodTrace GetTemplateCapabilities{"wendrix::GetTemplateCapabilities", 0};
inline constexpr MethodTrace GetMediaCapabilities{"wendrix::GetMediaCapabilities", 0};
inline constexpr MethodTrace TemplateDetect{"wendrix::TemplateDetect", 0};
// Carries 2, unlike the rest of its group, and so matches GetHWPropValue, which calls it for the
// QPX tag.
inline constexpr MethodTrace QPXSupport{"wendrix::QPXSupport", 2};

}  // namespace scanner_traces
