// A device known by its identity, with one I/O buffer that it lends to one
// writer at a time: the output stream writes a message straight into it.
#pragma once

#include <cstdint>

#include "broker/transport/os/os_memory.h"
#include "broker/transport/usb/usb_identity.h"

class UsbDevice : public BrokerAllocated {
public:
    UsbDevice(const UsbIdentity& identity, int32_t bufferSize) : identity_(identity), bufferSize_(bufferSize) {}
    // Frees a lent-out buffer.
    virtual ~UsbDevice();
    UsbDevice(const UsbDevice&) = delete;
    UsbDevice& operator=(const UsbDevice&) = delete;

    // Lends a buffer of the device's size: 1 with *buffer and *size stored;
    // 0, storing nothing, while one is lent out already or without memory.
    virtual int get_buffer(unsigned char** buffer, int32_t* size);
    // 1 when a lent-out buffer was freed; 0 when none was lent out.
    virtual int release_buffer();
    // 1 when the three identity strings equal the other's (case-sensitive).
    virtual int same_device(const UsbDevice& other) const;

    const UsbIdentity& identity() const { return identity_; }

private:
    UsbIdentity identity_;
    unsigned char* buffer_ = nullptr;
    const int32_t bufferSize_;
};
