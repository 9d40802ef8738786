/*
 * Sets up a raw USB device record, not yet opened, and compares two by identity and USB interface,
 * ignoring the path.
 */
#include "broker/transport/usb/raw_device.h"

#include "broker/transport/usb/usb_limits.h"

RawDevice::RawDevice(const UsbIdentity& identity, const _Nembro_String& path, const UsbIOP::ListeningPoint& point)
    : UsbDevice(identity, kRawDeviceBufferSize), path_(path), point_(point)
{
}

int RawDevice::same_raw_device(const RawDevice& other) const
{
    return same_device(other) && point_ == other.point_ ? 1 : 0;
}
