#include "broker/transport/os/msd_uuid.h"

#include <rpc.h>

#include <cstring>

void uuidCreate(MSD_Uuid* uuid)
{
    if (uuid == nullptr) return;
    UUID system{};
    // Its status only says whether the UUID is unique beyond this machine.
    UuidCreate(&system);
    static_assert(sizeof system == sizeof *uuid);
    std::memcpy(uuid, &system, sizeof system);
}
