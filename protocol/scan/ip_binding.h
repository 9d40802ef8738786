// The TCP connection of a first-generation job ticket over which the device
// sends the image: the port and host under which it sees the driver.
#pragma once

#include "broker/broker.h"

#define IP_BINDING_MEMBERS(M) \
    M(qv::UShort, port)      \
    M(qv::String, hostname)

class IPBinding : public qv::Record<IPBinding> {
    QVL_RECORD(IPBinding, IP_BINDING_MEMBERS)
};
