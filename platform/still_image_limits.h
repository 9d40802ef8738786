// Bounds and time-outs of the still-image device stand-in, each with its reason.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/windows_types.h"

// A device's read and write time-out until a time-out request sets others:
// the value the device layer sets on every open, so that a handle that is
// never sent the request (the root-reference exchange) waits no longer.
inline constexpr DWORD kStillImageDefaultTimeoutSeconds = 210;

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
