// One USB interface on which a device's broker listens: the element of a USB
// profile's list and the data of a raw-channel binding.
#pragma once

#include <cstdint>

namespace UsbIOP {

struct ListeningPoint {
    uint8_t interfaceClass = 0;
    uint8_t subclass = 0;
    uint8_t protocol = 0;

    friend bool operator==(const ListeningPoint& a, const ListeningPoint& b)
    {
        return a.interfaceClass == b.interfaceClass && a.subclass == b.subclass && a.protocol == b.protocol;
    }
};

} // namespace UsbIOP
