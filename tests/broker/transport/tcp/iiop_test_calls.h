// Calls on the emulator's test interface through the whole broker, and its
// root reference fetched by hand, for the TCP transport's end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "broker/broker.h"
#include "tests/support/emulator_process.h"
#include "tests/support/emulator_trace.h"
#include "tests/support/raw_wire.h"

namespace iiop_test {

// The broker started once for the whole test program.
class BrokerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        int argc = 1;
        char name[] = "test";
        char* argv[] = {name, nullptr};
        _QVL_ORB::init(&argc, argv, _Nembro_String());
    }
    void TearDown() override { _QVL_ORB::shutdown(); }
};

// The root reference's text, fetched without the broker.
inline std::string rootText(const qv::test::EmulatorProcess& device)
{
    qv::test::RawSocket socket = qv::test::RawSocket::Tcp(device.address(), device.rootPort());
    if (!socket.connected() || !socket.Send(qv::test::RootRequest())) return {};
    const auto length = socket.Receive(4);
    if (!length) return {};
    const size_t n = (size_t((*length)[0]) << 24) | (size_t((*length)[1]) << 16) | (size_t((*length)[2]) << 8) |
                     size_t((*length)[3]);
    const auto text = socket.Receive(n);
    return text ? std::string(text->begin(), text->end()) : std::string();
}

inline _QVL_Object referenceFrom(const std::string& text)
{
    _QVL_Environment env;
    _QVL_Object ref;
    string_to_object(ref, _Nembro_String(text.c_str()), env);
    return ref;
}

// `add` on the probe: 1 with the sum in *sum, 0 with the call's exception kind
// in *kind.
inline int add(const _Nembro_Object& target, int32_t a, int32_t b, int32_t* sum, int32_t* kind = nullptr)
{
    _QVL_FixedArgList<2> args{_QVL_Mapping::instance()};
    _Nembro_CallInfo info;
    args.arg_at(0).set("a", qv::ArgIn, _Nembro_Value::fromLong(&a), qv::storage::Borrow);
    args.arg_at(1).set("b", qv::ArgIn, _Nembro_Value::fromLong(&b), qv::storage::Borrow);
    args.resultArg().setUnnamed(qv::ArgOut, _Nembro_Value::fromLong(sum), qv::storage::Borrow);
    _Nembro_Request request(target, _Nembro_String("add"), &args, &info);
    const int ok = request.invoke();
    if (kind != nullptr) {
        const _Nembro_SystemException* s = _Nembro_SystemException::_narrowException(info.exception());
        *kind = s != nullptr ? s->minor() : -1;
    }
    return ok && info.exception() == nullptr ? 1 : 0;
}

// `echoString` on the probe: the answer, or "<failed>" (with *kind the
// system exception's, -1 for none).
inline std::string echo(const _Nembro_Object& target, const std::string& text, int32_t* kind = nullptr)
{
    _QVL_FixedArgList<1> args{_QVL_Mapping::instance()};
    _Nembro_CallInfo info;
    _Nembro_String in(text.c_str());
    _Nembro_String out;
    args.arg_at(0).set("text", qv::ArgIn, _Nembro_Value::fromObject(&in), qv::storage::Borrow);
    args.resultArg().setUnnamed(qv::ArgOut, _Nembro_Value::fromObject(&out), qv::storage::Borrow);
    _Nembro_Request request(target, _Nembro_String("echoString"), &args, &info);
    const int ok = request.invoke();
    if (kind != nullptr) {
        const _Nembro_SystemException* s = _Nembro_SystemException::_narrowException(info.exception());
        *kind = s != nullptr ? s->minor() : -1;
    }
    if (!ok || info.exception() != nullptr) return "<failed>";
    return out.c_str() != nullptr ? std::string(out.c_str(), out.length()) : std::string();
}

// Lines of the emulator's trace that start with `prefix`.
inline int traced(const qv::test::EmulatorProcess& device, const std::string& prefix)
{
    int n = 0;
    for (const std::string& line : device.traceLines()) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// The same once the first such line is there, for an event that no answer
// of the emulator waited for: it writes its trace as events come, and may
// come to this one a moment after the test.
inline int tracedOnceThere(const qv::test::EmulatorProcess& device, const std::string& prefix)
{
    const auto until = std::chrono::steady_clock::now() + qv::test::kTraceLineWait;
    while (traced(device, prefix) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return traced(device, prefix);
}

}  // namespace iiop_test
