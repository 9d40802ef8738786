// The USB data channel of a first-generation job ticket: interface class,
// subclass and protocol.
#pragma once

#include "broker/broker.h"

#define USB_BINDING_MEMBERS(M)   \
    M(qv::Octet, usb_class)     \
    M(qv::Octet, usb_subclass)  \
    M(qv::Octet, usb_protocol)

class UsbBinding : public qv::Record<UsbBinding> {
    QVL_RECORD(UsbBinding, USB_BINDING_MEMBERS)
};
