/*
 * Formats a UUID as text; filling one with random bits is left to the per-system sources.
 */
#include "broker/transport/os/msd_uuid.h"

#include <cstdio>

#include "broker/transport/os/os_limits.h"

std::string uuidToText(const MSD_Uuid& uuid)
{
    char text[kOSUuidTextBufferSize];
    // 8+4+4+4+12 digits and four hyphens make length 36, which fits the buffer with its NUL.
    const int length = std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                                     uuid.data1, uuid.data2, uuid.data3, uuid.data4[0], uuid.data4[1],
                                     uuid.data4[2], uuid.data4[3], uuid.data4[4], uuid.data4[5], uuid.data4[6],
                                     uuid.data4[7]);
    return std::string(text, static_cast<size_t>(length));
}
