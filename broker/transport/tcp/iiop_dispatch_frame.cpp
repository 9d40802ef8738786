/*
 * Splits the request's object key into instance and object identifiers, then leaves the verdict to
 * accept_target.
 */
#include "broker/transport/tcp/iiop_dispatch_frame.h"

#include "broker/transport/tcp/iiop_object_key.h"

int _IIOP_DispatchFrame::read_target()
{
    _Nembro_String instanceId;
    _Nembro_String objectId;
    if (!parseIiopObjectKey(header().objectKey, &instanceId, &objectId)) return 0;
    return accept_target(instanceId, objectId);
}
