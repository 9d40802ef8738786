// Fixed sizes and counts of the scan job client, each with its reason.
#pragma once

#include <cstdint>

// The call-duration component every device call carries; the transports read
// only its oneway flag, so it bounds nothing (their own time-outs do).
inline constexpr uint32_t kCallDurationSeconds = 50;

// One resolution record per scan method: flatbed, feeder, adapter positive
// and negative.
inline constexpr uint32_t kScanMethodCount = 4;
// The adapter's two templates: film strips (index 0) and mounted slides (1).
inline constexpr uint32_t kTemplateCount = 2;

// The caller's gamma table: one octet per input level.
inline constexpr uint32_t kGammaTableSize = 256;

// Units per inch of the coordinates before a device names its own.
inline constexpr int32_t kDefaultPixelUnits = 300;
// The toolkit's widths and heights are in 1/300 inch.
inline constexpr uint32_t kToolkitUnitsPerInch = 300;

// Defaults of the job: JPEG at quality level 2.
inline constexpr uint32_t kDefaultCompressionType = 4;
inline constexpr uint32_t kDefaultCompressionLevel = 2;

// The adapter and its media report no lowest resolution under this, whatever
// the device's colour mode says.
inline constexpr uint16_t kAdapterMinimumResolution = 300;
