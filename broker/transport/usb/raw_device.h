// A device reached through its raw USB still-image channel: the device path
// it was recorded under by a root-reference exchange, the USB interface of
// the listening point it was recorded through, and once opened its handle
// and how long each transfer on it may take.
#pragma once

#include "broker/core/nembro_string.h"
#include "broker/transport/usb/usb_device.h"
#include "broker/transport/usb/usb_listening_point.h"
#include "platform/handle.h"
#include "platform/windows_types.h"

// The longest wait for one read and for one write, in milliseconds: the
// driver's time-outs as the process scales them when the device opens.
struct TransferWaits {
    DWORD read = 0;
    DWORD write = 0;
};

class RawDevice : public UsbDevice {
public:
    // Buffer size kRawDeviceBufferSize; not open.
    RawDevice(const UsbIdentity& identity, const _Nembro_String& path, const UsbIOP::ListeningPoint& point);

    // 1 when the identities and the interface (class, subclass, protocol) are
    // equal; the path is not compared.
    virtual int same_raw_device(const RawDevice& other) const;

    const _Nembro_String& path() const { return path_; }
    const UsbIOP::ListeningPoint& point() const { return point_; }
    HANDLE os_handle() const { return osHandle_; }
    const TransferWaits& waits() const { return waits_; }
    void set_os_handle(HANDLE handle, const TransferWaits& waits)
    {
        osHandle_ = handle;
        waits_ = waits;
    }

private:
    HANDLE osHandle_ = INVALID_HANDLE_VALUE;
    TransferWaits waits_;
    _Nembro_String path_;
    UsbIOP::ListeningPoint point_;
};
