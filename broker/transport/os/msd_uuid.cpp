#include "broker/transport/os/msd_uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "broker/transport/os/os_limits.h"

namespace {

// Reads `size` random bytes; the bytes it could not get stay as they were.
void FillRandom(uint8_t* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t got = getrandom(bytes, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes += got;
        size -= static_cast<size_t>(got);
    }
}

}  // namespace

void uuidCreate(MSD_Uuid* uuid)
{
    if (uuid == nullptr) return;
    uint8_t bytes[sizeof(MSD_Uuid)] = {};
    FillRandom(bytes, sizeof bytes);
    std::memcpy(uuid, bytes, sizeof bytes);
    uuid->data3 = static_cast<uint16_t>((uuid->data3 & 0x0FFF) | 0x4000);
    uuid->data4[0] = static_cast<uint8_t>((uuid->data4[0] & 0x3F) | 0x80);
}

std::string uuidToText(const MSD_Uuid& uuid)
{
    char text[kOSUuidTextBufferSize];
    const int length = std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                                     uuid.data1, uuid.data2, uuid.data3, uuid.data4[0], uuid.data4[1],
                                     uuid.data4[2], uuid.data4[3], uuid.data4[4], uuid.data4[5], uuid.data4[6],
                                     uuid.data4[7]);
    return std::string(text, static_cast<size_t>(length));
}
