// The realignment of the last page that needed it: the device's description
// and the two offset tables, which the page readers use and never outlive.
// A page that needs none keeps the last one's: a device may say "not
// needed" because the offsets it gave have not changed.
#pragma once

#include <cstdint>
#include <memory>

#include "protocol/scan/realignment_info.h"

struct RealignmentTables {
    ::RealignmentInfo pd_realignment_info;
    // Entries of pd_realignment_Offsets.
    uint32_t pd_realignment_columns = 0;
    std::unique_ptr<uint16_t[]> pd_realignment_Offsets;
    std::unique_ptr<uint16_t[]> pd_realignment_Channel_offsets;
};
