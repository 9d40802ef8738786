/*
 * Calls the benchmark server through the broker's dynamic request interface. The constructor
 * starts the broker and turns a hand-built IOR text into target_, which both operations then pass
 * to invoke. No interface stubs are involved: the operation goes by name, with one argument and
 * one result slot.
 */
#include "bench/broker/broker_client.h"

#include <stdexcept>

#include "bench/broker/giop_bench_wire.h"
#include "broker/broker.h"
#include "broker/transport/cdr/iop_encaps_out_stream.h"
#include "broker/transport/tcp/iiop_profile.h"

namespace giop_bench {

namespace {

// "IOR:" text of a reference with one TCP profile to 127.0.0.1:port.
_Nembro_String referenceText(uint16_t port)
{
    // An IIOP 1.0 profile body: version, host, port, object key. It is an encapsulation of its
    // own, nested below as an octet sequence in the IOR.
    _IOP_EncapsOutStream body(256);
    body.write_octet(1);
    body.write_octet(0);
    _IOP_OctetSeq(_Nembro_String("127.0.0.1")).marshal(body);
    body.write_ushort(port);
    _IOP_OctetSeq(_Nembro_String(kObjectKey)).marshal(body);

    _IOP_EncapsOutStream ior(256);
    _Nembro_String type("IDL:Bench:1.0");
    ior.write(type);
    ior.write_ulong(1);
    ior.write_ulong(kIiopProfileTag);
    body.to_octet_seq().marshal(ior);
    return _Nembro_String("IOR:") + ior.to_octet_seq().to_hex();
}

// One call with a ulong argument and `result` as its result.
bool invoke(const _QVL_Object& target, const char* operation, uint32_t argument, _Nembro_Value result)
{
    _QVL_FixedArgList<1> args{_QVL_Mapping::instance()};
    _Nembro_CallInfo info;
    // Both slots refer to variables that outlive the call: the argument in this frame, the result
    // at the caller.
    args.arg_at(0).set("argument", qv::ArgIn, _Nembro_Value::fromULong(&argument), qv::storage::Borrow);
    args.resultArg().setUnnamed(qv::ArgOut, result, qv::storage::Borrow);
    _Nembro_Request request(target, _Nembro_String(operation), &args, &info);
    return request.invoke() != 0 && info.exception() == nullptr;
}

}  // namespace

BrokerClient::BrokerClient(uint16_t port)
{
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    if (_QVL_ORB::init(&argc, argv, _Nembro_String()) == 0) throw std::runtime_error("broker client: no broker");
    _QVL_Environment environment;
    string_to_object(target_, referenceText(port), environment);
    if (target_._is_nil() != 0) throw std::runtime_error("broker client: no reference");
}

BrokerClient::~BrokerClient()
{
    // Members are destroyed after this body, so the reference is dropped by hand while the broker
    // is still up.
    target_ = _QVL_Object();
    _QVL_ORB::shutdown();
}

bool BrokerClient::octets(uint32_t count, _QVL_Sequence<unsigned char>& octets)
{
    // A reply of the wrong length counts as a failed call too.
    return invoke(target_, kOctetsOperation, count, _Nembro_Value::fromObject(&octets)) && octets.length() == count;
}

bool BrokerClient::ping(uint32_t argument, uint32_t* result)
{
    return invoke(target_, kPingOperation, argument, _Nembro_Value::fromULong(result));
}

}  // namespace giop_bench
