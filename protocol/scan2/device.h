// The root interface of a current device, which hands out each scan
// interface by its repository id.
#pragma once

#include "broker/broker.h"
#include "protocol/scan2/client_stub.h"
#include "protocol/scan2/proxy.h"

class Device : public qv::Proxy<Device> {
public:
    static constexpr const char* kRepositoryId = "IDL:Device:1.0";

    Device() = default;
    Device(const Device& other) = default;
    Device& operator=(const Device& other) = default;
    explicit Device(const _Nembro_Object& reference) : Proxy(reference) {}

    // `reference` as a Device when its object is one (asked through `env`,
    // which keeps a failure of the question); nil otherwise, which marks a
    // first-generation device.
    static Device _narrow(_QVL_Object& reference, _QVL_Environment& env) { return narrowReference(reference, env); }
    using Proxy::_narrow;

    // Rebinds `objref`, whatever its class, to the device's object for
    // `rep_id`; a reference without profiles leaves it nil, which means the
    // device does not offer that interface.
    virtual void QueryInterface(const _Nembro_String& rep_id, _QVL_Object& objref, _QVL_Environment& env)
    {
        qv::TwoWayVoid<Device, "QueryInterface", "rep_id", "objref">::call(*this, env, QVL_IN(rep_id),
                                                                           QVL_OUT(objref));
    }
};
