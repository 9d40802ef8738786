// What the page reader needs of a job ticket, taken alike from either
// generation's ticket as the device verified it.
#pragma once

#include <cstdint>

#include "protocol/scan/scan_settings.h"
#include "protocol/scan/scan_settings2.h"

// Ticket codes the page reader acts on.
inline constexpr uint32_t kCompressionJpeg = 2;
inline constexpr uint32_t kColorModeSycc = 4;
inline constexpr uint32_t kTransportUsb = 1;
inline constexpr uint32_t kTransportIp = 2;

struct PageTicket {
    uint32_t compression = 0;
    uint32_t colorMode = 0;
    uint32_t bitDepth = 0;
    int32_t xResolution = 0;
    int32_t yResolution = 0;
    uint32_t transportType = 0;

    template <class Ticket>
    static PageTicket of(const Ticket& t)
    {
        return {t.compression(), t.colorMode(), t.bitDepth(), t.xResolution(), t.yResolution(), t.transportType()};
    }
};
