/*
 * Both functions on the instance id go through one function-local OrbIdentifier and so share its
 * mutex; a set before the first get means no UUID is made.
 */
#include "broker/transport/startup/orb_instance_id.h"

#include "broker/transport/os/msd_uuid.h"
#include "broker/transport/startup/orb_identifier.h"

namespace {
OrbIdentifier& instance()
{
    static OrbIdentifier id;
    return id;
}
} // namespace

_Nembro_String newOrbUuidString()
{
    MSD_Uuid uuid{};
    uuidCreate(&uuid);
    return _Nembro_String(uuidToText(uuid).c_str());
}

_Nembro_String getOrbInstanceId() { return instance().get(newOrbUuidString); }

void setOrbInstanceId(const _Nembro_String& id) { instance().set(id); }
