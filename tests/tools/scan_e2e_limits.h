// Time bounds of the end-to-end scans, each with its reason. Under Wine every
// program start takes seconds on a loaded machine, so the bounds are those of
// the slower system.
#pragma once

#include <chrono>

// One page of letter size at 100 dots per inch crosses the loopback in a
// second; the scan host's start, the driver's load and, under Wine, the
// runtime's own start take most of this.
inline constexpr std::chrono::seconds kScanRunTimeout{60};

// Registering a library, importing a registry text or adding a table entry.
inline constexpr std::chrono::seconds kToolRunTimeout{30};

// The reference decoder takes a fraction of a second for one page.
inline constexpr std::chrono::seconds kReferenceDecodeTimeout{30};
