// Every bound and fixed name of the page reader, with the reason for it.
#pragma once

#include <cstdint>

// On Linux the raw image log lives in this folder under the common
// application data folder (the user's own there); it is never created, so
// that logging stays off until support staff make the folder on purpose. On
// Windows the log shares the user's folder of the driver's support files.
inline constexpr char kImageLogFolder[] = "QV";
// Every raw image log's name starts with this.
inline constexpr char kImageLogPrefix[] = "Img";

// The realignment takes three channel offsets (red, green, blue); a device
// that sends fewer has no usable realignment for the page.
inline constexpr uint32_t kRealignChannels = 3;

// Column offsets logged when a page is set up: enough to see their pattern.
inline constexpr uint32_t kLoggedOffsets = 20;

// A JPEG page never takes more than this many times its raw octets, plus the
// slack below for the headers and tables of a small page: a device's
// encoder of any quality stays well within it, and a packet count beyond it
// is no JPEG page.
inline constexpr uint64_t kJpegPageMultiple = 4;
inline constexpr uint64_t kJpegPageSlack = 64 * 1024;
// What a page of no known geometry may take: more than any page of the
// toolkit's largest area at its highest resolution.
inline constexpr uint64_t kUnknownPageOctets = uint64_t{1} << 31;
// Packets of no octets and no end flag one page may carry. A device sends
// one at most now and then; a stream of them would never end the page.
inline constexpr uint32_t kMaxEmptyPackets = 1024;
// Page ends a drain reads across before the device's cancel or end of job:
// a device may finish the page it was sending before it honours a cancel,
// and no device sends a second page it was never asked for.
inline constexpr uint32_t kDrainPageEnds = 2;
