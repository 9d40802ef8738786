// UUIDs for the broker's identifiers: random (version 4), from the system's
// UUID source (the kernel's random source where there is none).
#pragma once

#include <cstdint>
#include <string>

struct MSD_Uuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(MSD_Uuid) == 16);

// Fills *uuid with a new random, variant-1 UUID. Null is ignored.
void uuidCreate(MSD_Uuid* uuid);

// The UUID's 36-character lower-case text, "0000abcd-0001-4002-8003-040506070809":
// the three parts, then the eight bytes grouped two and six.
std::string uuidToText(const MSD_Uuid& uuid);
