// What the page reader needs of a job ticket, taken alike from either
// generation's ticket as the device verified it.
#pragma once

#include <cstdint>

#include "protocol/scan/scan_settings.h"
#include "protocol/scan/scan_settings2.h"
#include "scanclient/ticket_codes.h"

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
