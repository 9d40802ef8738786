#include "broker/transport/startup/orb_domain.h"

#include "broker/transport/startup/orb_identifier.h"
#include "broker/transport/startup/orb_instance_id.h"
#include "broker/transport/startup/orb_options.h"

namespace {
OrbIdentifier& domain()
{
    static OrbIdentifier id;
    return id;
}

// An option without a value names no domain.
_Nembro_String newDomain()
{
    const char* option = OptionList_get(_Nembro_String("ZR_DOMAIN"));
    return option != nullptr && *option != '\0' ? _Nembro_String(option) : newOrbUuidString();
}
} // namespace

_Nembro_String getOrbDomain() { return domain().get(newDomain); }

void setDefaultOrbIds(const _Nembro_String& orbId)
{
    getOrbDomain();  // fixes the domain id, from the options or a new UUID
    setOrbInstanceId(orbId);
}
