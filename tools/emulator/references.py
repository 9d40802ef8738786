"""The references the emulator hands out: over TCP an IIOP profile naming its
service end point, over USB a USB profile naming its identity and interface;
each with the object's key in the broker form behind that transport's mark."""

from dataclasses import dataclass

from .ior import Ior
from .object_table import ObjectTable
from .profiles import IIOP_PROTOCOL, USB_PROTOCOL, IiopProfile, UsbProfile

TCP = "tcp"
USB = "usb"

PROTOCOL = {TCP: IIOP_PROTOCOL, USB: USB_PROTOCOL}

# What the channel's reference names the device by.
DEFAULT_USB_IDENTITY = ("Emulated", "Scanner", "0001")
# The vendor-specific interface (class 0xFF) the device's broker listens on.
DEFAULT_USB_INTERFACE = (0xFF, 0x01, 0x01)


@dataclass
class ReferenceMaker:
    table: ObjectTable
    host: str
    service_port: int
    byte_order: int
    usb_identity: tuple = DEFAULT_USB_IDENTITY
    usb_interface: tuple = DEFAULT_USB_INTERFACE

    def reference(self, object_id, transport):
        servant = self.table.find(object_id)
        key = ObjectTable.key(object_id).encode(PROTOCOL[transport], self.byte_order)
        if transport == TCP:
            profile = IiopProfile(self.host, self.service_port, key)
        else:
            profile = UsbProfile(self.usb_identity, (self.usb_interface,), key)
        return Ior(servant.repository_id, (profile,))

    def text(self, object_id, transport):
        return self.reference(object_id, transport).to_string(self.byte_order)
