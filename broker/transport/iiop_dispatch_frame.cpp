/*
 * Parses the request header's object key into instance and object ids and installs a ServerRequest
 * built from them; a bad key or failed allocation answers 0 with none installed.
 */
#include "broker/transport/iiop_dispatch_frame.h"

#include <new>

#include "broker/transport/iiop_object_key.h"

int _IIOP_DispatchFrame::read_target()
{
    if (!parseIiopObjectKey(header().objectKey, &instanceId_, &objectId_)) return 0;
    operation_ = header().operation;
    ServerRequest* request =
        new (std::nothrow) ServerRequest(*this, objectId_, instanceId_, operation_, nullptr, call_info());
    if (request == nullptr) return 0;
    set_request(request);
    return 1;
}
