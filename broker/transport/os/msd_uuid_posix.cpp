#include "broker/transport/os/msd_uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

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
