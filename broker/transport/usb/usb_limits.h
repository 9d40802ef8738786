// Bounds and time-outs of the USB transport and its device layer, each with
// its reason.
#pragma once

#include <cstdint>

#include "platform/windows_types.h"

// A raw device's I/O buffer: the driver moves at most this many octets in one
// transfer, so a longer message goes out in several writes.
inline constexpr int32_t kRawDeviceBufferSize = 0x8000;

// Read and write time-outs the driver is given on every open, in seconds:
// long enough for a device warming its lamp; the event time-out is unused.
inline constexpr DWORD kRawDeviceReadTimeoutSeconds = 210;
inline constexpr DWORD kRawDeviceWriteTimeoutSeconds = 210;
inline constexpr DWORD kRawDeviceEventTimeoutSeconds = 0;

// The caller's buffer for a root-reference answer: the stringified reference
// and its terminating NUL must fit, so the longest text is one octet less.
inline constexpr uint32_t kRootReferenceBufferSize = 4096;

// Empty transfers a root-reference read tolerates before it gives up: a device
// may answer the first read with a zero-length packet, but one that sends
// nothing else must not hold the caller for ever.
inline constexpr uint32_t kRootReadMaxEmptyTransfers = 8;

// The input stream's buffer on a USB connection: a full device transfer
// (0x8000 octets) and a message header fit in one refill.
inline constexpr uint16_t kUsbInStreamBufferSize = 34000;

// Device handles one USB server watches: the handle set has room for this
// many; further listening points are served only once others have gone.
inline constexpr uint32_t kUsbServerMaxHandles = 64;

// The device layer offers no wait for incoming data, so the serving loop
// looks again after this pause; it also bounds how long stop takes to be seen.
inline constexpr DWORD kUsbServerPollMilliseconds = 100;
