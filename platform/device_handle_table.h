// The open device handles of the process: each HANDLE value names one open
// still-image channel. Values are never reused, so a stale handle is refused
// instead of reaching another device.
#pragma once

#include <memory>

#include "platform/handle.h"
#include "platform/still_image_channel.h"

// A new handle for `channel`; null when memory runs out.
HANDLE AddDeviceHandle(std::shared_ptr<StillImageChannel> channel);

// The channel `handle` names; null when it is not an open device handle.
// The channel stays alive while the caller holds it, even when another
// thread closes the handle meanwhile.
std::shared_ptr<StillImageChannel> FindDeviceHandle(HANDLE handle);

// Takes `handle` out of the table; its channel, or null when it was not open.
std::shared_ptr<StillImageChannel> RemoveDeviceHandle(HANDLE handle);
