/*
 * Marshals the three identity strings in one fixed order for writer and reader; each && chain
 * stops at the first failure, leaving the later strings untouched.
 */
#include "broker/transport/usb/usb_identity.h"

#include "broker/core/transport_in_stream.h"
#include "broker/core/transport_out_stream.h"

int writeUsbIdentity(_Nembro_Transport_OutStream& out, const UsbIdentity& identity)
{
    // The stream's writer takes a modifiable value.
    UsbIdentity copy = identity;
    return out.write(copy.first) && out.write(copy.second) && out.write(copy.third);
}

int readUsbIdentity(_Nembro_Transport_InStream& in, UsbIdentity* identity)
{
    return in.read(identity->first) && in.read(identity->second) && in.read(identity->third);
}
