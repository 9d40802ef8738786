/*
 * Turns a received object key into a server request; a key that is not of the broker kind ends in
 * 0 with the frame's fields untouched.
 */
#include "broker/transport/usb_dispatch_frame.h"

#include <new>

#include "broker/transport/marked_object_key.h"
#include "broker/transport/usb_protocol_name.h"

int _UsbIOP_DispatchFrame::read_target()
{
    const MarkedObjectKey key =
        MarkedObjectKey::fromReceived(ObjectKeyMark{kUsbProtocolMark, kUsbProtocolMarkLength}, header().objectKey);
    if (key.kind() != MarkedObjectKey::BrokerKey) return 0;
    instanceId_ = key.instance_id();
    objectId_ = key.object_id();
    operation_ = header().operation;
    // The object id goes before the instance id here.
    ServerRequest* request =
        new (std::nothrow) ServerRequest(*this, objectId_, instanceId_, operation_, nullptr, call_info());
    if (request == nullptr) return 0;
    set_request(request);
    return 1;
}
