// Every bound and fixed name of the page reader, with the reason for it.
#pragma once

#include <cstdint>

// The raw image log lives in this folder under the common application data
// folder; it is never created, so that logging stays off until support staff
// make the folder on purpose.
inline constexpr char kImageLogFolder[] = "QV";
// Every raw image log's name starts with this.
inline constexpr char kImageLogPrefix[] = "Img";

// The realignment takes three channel offsets (red, green, blue); a device
// that sends fewer has no usable realignment for the page.
inline constexpr uint32_t kRealignChannels = 3;

// Column offsets logged when a page is set up: enough to see their pattern.
inline constexpr uint32_t kLoggedOffsets = 20;
