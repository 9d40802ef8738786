// The connection records shared by USB profiles (matched by the three
// identity strings alone: every interface of one device reaches the same
// broker) and by IEEE 1284.4 profiles (the identity strings and either the
// channel name or the channel number).
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/transport/reference/shared_connection_table.h"
#include "broker/transport/usb/usb_identity.h"

// A USB record's last release lets its client go without a shutdown.
struct UsbConnectionKey {
    UsbIdentity identity;
    static constexpr bool kShutDownOnLastRelease = false;

    static bool matches(const UsbConnectionKey& a, const UsbConnectionKey& b) { return a.identity == b.identity; }
};

struct Dot4ConnectionKey {
    UsbIdentity identity;
    _Nembro_String channelName;
    uint8_t channelNumber = 0;
    static constexpr bool kShutDownOnLastRelease = false;

    static bool matches(const Dot4ConnectionKey& a, const Dot4ConnectionKey& b)
    {
        return a.identity == b.identity && (a.channelName == b.channelName || a.channelNumber == b.channelNumber);
    }
};

using UsbConnection = SharedConnection<UsbConnectionKey>;
using UsbConnectionTable = SharedConnectionTable<UsbConnectionKey>;
using Dot4Connection = SharedConnection<Dot4ConnectionKey>;
using Dot4ConnectionTable = SharedConnectionTable<Dot4ConnectionKey>;

// Module start-up callbacks of the two tables (phase 1 frees the nodes).
inline void usbConnTableModuleCallback(int32_t phase) { UsbConnectionTable::moduleCallback(phase); }
inline void dot4ConnTableModuleCallback(int32_t phase) { Dot4ConnectionTable::moduleCallback(phase); }
