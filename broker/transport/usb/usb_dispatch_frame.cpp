/*
 * Resolves the target of an incoming USB request from its object key, accepting only a key in the
 * broker's form under the USB mark.
 */
#include "broker/transport/usb/usb_dispatch_frame.h"

#include "broker/transport/usb/marked_object_key.h"
#include "broker/transport/usb/usb_protocol_name.h"

int _UsbIOP_DispatchFrame::read_target()
{
    const MarkedObjectKey key =
        MarkedObjectKey::fromReceived(ObjectKeyMark{kUsbProtocolMark, kUsbProtocolMarkLength}, header().objectKey);
    if (key.kind() != MarkedObjectKey::BrokerKey) return 0;
    return accept_target(key.instance_id(), key.object_id());
}
