// What the device layer is asked to open: which device, which kind of
// channel, and the kind's own data.
#pragma once

#include <cstdint>

#include "broker/transport/usb/usb_identity.h"

// The binding kinds: the raw USB channel, and an IEEE 1284.4 channel (which
// this system cannot open).
inline constexpr int32_t kUsbBindingRaw = 1;
inline constexpr int32_t kUsbBindingDot4 = 2;

struct UsbDeviceBinding {
    UsbIdentity identity;
    int32_t kind = 0;
    // Not owned. Kind 1: a UsbIOP::ListeningPoint; kind 2: the channel number
    // (one octet) followed by the channel name.
    const void* data = nullptr;
};

// The data of a kind-2 binding, in the order the device layer reads it.
struct Dot4BindingData {
    uint8_t channelNumber = 0;
    _Nembro_String channelName;
};
