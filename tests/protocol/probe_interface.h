// A test interface whose operations take every parameter form a device
// operation takes, each stub in one line as the device's proxies write them.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/core/qvl_environment.h"
#include "protocol/scan/scan_settings2.h"
#include "protocol/scan2/client_stub.h"
#include "protocol/scan2/proxy.h"

// Each stub gives the operation's name and then its parameter names as template arguments, and
// passes the values in that same order, each wrapped for its direction, so a new parameter has to
// be added to both lists at the same place.
class Probe : public qv::Proxy<Probe> {
public:
    static constexpr const char* kRepositoryId = "IDL:Probe:1.0";

    Probe() = default;
    explicit Probe(const _Nembro_Object& reference) : Proxy(reference) {}
    static Probe _narrow(_QVL_Object& reference, _QVL_Environment& env) { return narrowReference(reference, env); }
    using Proxy::_narrow;

    // The out parameters are mixed in among the others, and an in parameter stands between two of
    // them, so a call cannot pass by treating all inputs as one leading group.
    uint32_t Exchange(ScanSettings2& ticket, uint32_t& width, uint32_t jobId, int32_t& orientation,
                      _QVL_Environment& env)
    {
        return qv::TwoWay<Probe, "Exchange", "ticket", "width", "jobId", "orientation">::call(
            *this, env, QVL_INOUT(ticket), QVL_OUT(width), QVL_IN(jobId), QVL_OUT(orientation));
    }
    // The operation is named _get_count, the CORBA form for reading an attribute, so the C++ name
    // differs from it.
    uint32_t count(_QVL_Environment& env) { return qv::TwoWay<Probe, "_get_count">::call(*this, env); }
    void Lookup(const _Nembro_String& rep_id, _QVL_Object& objref, _QVL_Environment& env)
    {
        qv::TwoWayVoid<Probe, "Lookup", "rep_id", "objref">::call(*this, env, QVL_IN(rep_id), QVL_OUT(objref));
    }
    uint32_t Fetch(_Nembro_String& file, _QVL_Environment& env)
    {
        return qv::TwoWay<Probe, "Fetch", "file">::call(*this, env, QVL_OUT(file));
    }
    void Start(uint32_t jobId, _QVL_Environment& env)
    {
        qv::Oneway<Probe, "Start", "jobId">::call(*this, env, QVL_IN(jobId));
    }
};
