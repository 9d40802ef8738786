// Bounds and time-outs of the still-image device stand-in, each with its reason.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/windows_types.h"

// A device's read and write time-out until a time-out request sets others:
// the value the device layer sets on every open, so that a handle that is
// never sent the request (the root-reference exchange) waits no longer.
inline constexpr DWORD kStillImageDefaultTimeoutSeconds = 210;

// The environment setting whose number multiplies every time-out of the
// stand-in, so that tests can wait fractions of a second where a device
// would wait minutes.
inline constexpr char kTimeoutScaleVariable[] = "QVAIO_USB_TIMEOUT_SCALE";

// Scale factors outside (0, kMaxTimeoutScale] are ignored: a factor beyond it
// would only overflow the wait, never help a slow device.
inline constexpr double kMaxTimeoutScale = 1000.0;

// Largest frame payload either side sends; the device closes the connection
// on a longer one, and the driver never moves more than one 0x8000-octet
// buffer in a transfer.
inline constexpr uint32_t kMaxFramePayload = 1024 * 1024;

// Received transfers waiting for their reader (a frame larger than the
// reader's buffer, transfers that arrived while a control request waited for
// its status). Past this the device is talking out of turn.
inline constexpr std::size_t kMaxQueuedOctets = 2 * kMaxFramePayload;

// A frame's payload is taken in steps of this size, so that a false length
// costs one step of storage, not the whole announced length.
inline constexpr std::size_t kReceiveStep = 64 * 1024;

// Longest wait after scaling (about 136 years): a deadline this far ahead
// still fits the steady clock's nanosecond range.
inline constexpr int64_t kMaxTimeoutMilliseconds = int64_t{0xFFFFFFFF} * 1000;
