// Every bound of the broker's operating-system layer, with the reason for it.
#pragma once

#include <cstddef>
#include <cstdint>

// The layer's allocation size is a 32-bit count: a request of 4 GiB or more
// is refused rather than served smaller.
inline constexpr uint64_t kOSAllocationLimit = uint64_t{1} << 32;

// Thread priorities run from lowest (-2) through normal (0) to highest (2);
// callers' values outside are clamped.
inline constexpr int32_t kOSPriorityLowest = -2;
inline constexpr int32_t kOSPriorityHighest = 2;

// The longest single sleep: the largest finite millisecond count of a 32-bit
// wait (all ones would mean "for ever"). Longer or nonsensical requests are
// cut to it, never wrapped into a short one.
inline constexpr uint32_t kOSLongestSleepMs = 0xFFFFFFFE;

// Registered error modules; ids are indexes into a table of this many entries.
inline constexpr int32_t kOSModuleTableSize = 512;

// An error report's header line (module, sub-id, kind and message) is cut to
// fit this buffer, terminating NUL included, as the report's format buffer.
inline constexpr size_t kOSReportBufferSize = 256;

// Widest field width honoured in a report's value placeholders; wider ones are
// cut, so that a report can never grow beyond a few hundred characters.
inline constexpr int kOSReportWidestField = 32;

// The buffer a UUID's text is formatted into: 36 characters and the NUL.
inline constexpr size_t kOSUuidTextBufferSize = 40;

// Sockets one wait set watches at once.
inline constexpr size_t kOSWaitSetSlots = 16;

// The longest single wait of a wait set, in milliseconds: what the system's
// wait takes; longer time-outs are cut to it (about 24 days).
inline constexpr int kOSLongestWaitMs = 0x7FFFFFFF;

// Places one scattered receive fills at most: well within what a vectored
// receive takes on every system.
inline constexpr int32_t kQvNetMostPieces = 64;
