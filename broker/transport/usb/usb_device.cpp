/*
 * Lends out one heap buffer per device; a non-null buffer_ means it is lent, so release_buffer
 * must run before get_buffer succeeds again.
 */
#include "broker/transport/usb/usb_device.h"

#include "broker/transport/os/os_memory.h"

UsbDevice::~UsbDevice() { release_buffer(); }

int UsbDevice::get_buffer(unsigned char** buffer, int32_t* size)
{
    if (buffer_ != nullptr || bufferSize_ <= 0) return 0;
    auto* block = static_cast<unsigned char*>(qvOSMalloc(static_cast<size_t>(bufferSize_)));
    if (block == nullptr) return 0;
    buffer_ = block;
    *buffer = block;
    *size = bufferSize_;
    return 1;
}

int UsbDevice::release_buffer()
{
    if (buffer_ == nullptr) return 0;
    qvOSFree(buffer_);
    // Clearing the pointer keeps the destructor from freeing the block twice.
    buffer_ = nullptr;
    return 1;
}

int UsbDevice::same_device(const UsbDevice& other) const { return identity_ == other.identity_ ? 1 : 0; }
