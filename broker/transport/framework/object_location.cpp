/*
 * Sorts an object by instance id first and only then by the active servant table, so a foreign id
 * is never looked up locally.
 */
#include "broker/transport/framework/object_location.h"

#include "broker/core/nembro_servant.h"
#include "broker/transport/framework/active_servant_table.h"
#include "broker/transport/startup/orb_instance_id.h"

_Nembro_Locality classifyObjectLocation(const _Nembro_String& objectId, const _Nembro_String& instanceId)
{
    _Nembro_Locality where;
    if (instanceId != getOrbInstanceId()) {
        where.kind = _Nembro_Locality::Remote;
        return where;
    }
    ActiveServantEntry* entry = findActiveServant(objectId);
    // This return and the next keep the default result, with no count taken.
    if (entry == nullptr || entry->servant == nullptr) return where;
    _Nembro_ServantBinding* binding = entry->servant->binding();
    if (binding == nullptr) return where;
    // ServerRequest gives this count back through endUse.
    binding->retain();
    where.kind = _Nembro_Locality::InProcess;
    where.id = entry->servant->servant_id();
    where.binding = binding;
    return where;
}
