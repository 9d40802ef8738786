/*
 * Fetches a device's root reference over loopback TCP and checks the request sent, the debug
 * lines, the exception for each kind of failure and the time taken. Each fetch goes to a loopback
 * address of its own, where an emulator process, a silent listener or nobody waits. The outcome is
 * reduced to an exception kind, -1 for none, and a reference that must be nil after a failure. One
 * global environment serves the broker to all the tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "broker/transport/framework/nembro_transport_rpc_client.h"
#include "broker/transport/reference/iop_ior.h"
#include "broker/transport/tcp/iiop_listening_point.h"
#include "broker/transport/tcp/iiop_root_reference.h"
#include "broker/transport/tcp/iiop_transport.h"
#include "broker/transport/transport_limits.h"
#include "platform/debug_sink.h"
#include "tests/broker/transport/tcp/iiop_test_calls.h"
#include "tests/broker/transport/os/unanswered_listener.h"
#include "tests/support/loopback_address.h"
#include "tests/support/support_limits.h"

namespace {

// Registered during static initialisation, so that it is set up before the first test runs.
// GoogleTest owns the object and deletes it.
const ::testing::Environment* const kBroker = ::testing::AddGlobalTestEnvironment(new iiop_test::BrokerEnvironment);

// The kind of the environment's system exception; -1 for none.
int32_t kindOf(const _QVL_Environment& env)
{
    // The kind travels in the exception's minor code, which the tests compare with the constants
    // of _Nembro_SystemException.
    const _Nembro_SystemException* s = _Nembro_SystemException::_narrowException(env.exception());
    return s != nullptr ? s->minor() : -1;
}

// The root reference of a device started with `faults`: the exception kind
// left, and the reference.
struct Fetch {
    int32_t kind = -1;
    _QVL_Object reference;
};

Fetch fetch(const std::string& address)
{
    Fetch result;
    _QVL_Environment env;
    IIOP::GetObjectReference(_Nembro_String(address.c_str()), result.reference, env);
    // The kind is taken here because the environment that holds the exception ends with this call.
    result.kind = kindOf(env);
    return result;
}

// Closes the connection that calls through `target` opened, found by the host and port its client
// is bound to. A reference without a binding or a client has nothing to close.
void dropConnection(const _QVL_Object& target)
{
    _Nembro_Transport_RPC_Client* client = target._binding() != nullptr ? target._binding()->client() : nullptr;
    if (client == nullptr) return;
    auto* point = IIOP_Transport::ListeningPoint::_narrow(client->bound_listen_point());
    IIOP_Transport::disconnect_listening_point(point->host(), point->port());
}

TEST(RootReferenceE2e, SendsTheTwelveRequestOctetsAndYieldsAWorkingReference)
{
    // Neither fault may be noticed by the caller: all three rounds must give the same debug lines
    // and a usable reference.
    for (const std::vector<std::string>& faults : {std::vector<std::string>{}, {"root-pieces"}, {"root-pad:2048"}}) {
        qv::test::LoopbackAddress address;
        qv::test::EmulatorProcess device(qv::test::EmulatorOptions{.address = address.text(), .faults = faults});
        // The capture starts just before the fetch, so that it holds the fetch's lines.
        DebugSinkCapture debug;
        Fetch got = fetch(device.address());
        ASSERT_EQ(got.kind, -1) << (faults.empty() ? "" : faults[0]);
        ASSERT_EQ(got.reference._is_nil(), 0);
        const std::vector<std::string> trace = device.traceLines();
        // The 24 hex digits are the twelve octets of the request, which must reach the device
        // exactly once.
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "root-request tcp 47494f500100010700000000"), 1);
        EXPECT_EQ(debug.text(),
                  "-->GetObjectReference socket == VALID_SOCKET \n"
                  "-->GetObjectReference connect == OK \n"
                  "-->GetObjectReference send == OK \n"
                  "-->GetObjectReference read_1 == OK \n"
                  "-->GetObjectReference read_2 == OK \n");
        int32_t sum = 0;
        // A real call shows that the reference works, not only that it was parsed: 40 and 2 must
        // come back as 42.
        ASSERT_EQ(iiop_test::add(got.reference, 40, 2, &sum), 1);
        EXPECT_EQ(sum, 42);
        // The call left a connection to this round's device. It is dropped while the device still
        // runs, so that none stays behind to a process that has ended.
        dropConnection(got.reference);
    }
}

TEST(RootReferenceE2e, DeviceFaultsGiveTheirExceptionAndKeepTheReference)
{
    struct Case {
        const char* fault;
        int32_t kind;
    };
    // The six faults in the reply all count as failed communication. Only the device that refuses
    // the root request gives NoPermission.
    const Case cases[] = {
        {"root-length:0", _Nembro_SystemException::CommunicationFailure},
        {"root-close-after-length", _Nembro_SystemException::CommunicationFailure},
        // Far above any reference: refused before a buffer is sought.
        {"root-length:4294967295", _Nembro_SystemException::CommunicationFailure},
        // Announced but never sent: the receive time-out ends the wait.
        {"root-length:100", _Nembro_SystemException::CommunicationFailure},
        {"root-silent", _Nembro_SystemException::CommunicationFailure},
        // Each octet well within the receive time-out, the whole far past it.
        {"root-trickle:1500", _Nembro_SystemException::CommunicationFailure},
        {"refuse-root", _Nembro_SystemException::NoPermission},
    };
    for (const Case& c : cases) {
        qv::test::LoopbackAddress address;
        qv::test::EmulatorProcess device(qv::test::EmulatorOptions{.address = address.text(), .faults = {c.fault}});
        // The clock starts once the device is up, so starting its process does not count against
        // the bound.
        const auto start = std::chrono::steady_clock::now();
        Fetch got = fetch(device.address());
        // The whole exchange is bounded, not only each silence in it.
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  std::chrono::milliseconds(kRootReferenceExchangeMilliseconds) + qv::test::kLoadedMachineSlack)
            << c.fault;
        EXPECT_EQ(got.kind, c.kind) << c.fault;
        EXPECT_EQ(got.reference._is_nil(), 1) << c.fault;
    }
}

TEST(RootReferenceE2e, ARefusedConnectIsReportedAndPrinted)
{
    qv::test::LoopbackAddress address;  // nobody listens on it
    DebugSinkCapture debug;
    testing::internal::CaptureStderr();
    Fetch got = fetch(address.text());
    // 10061 is the Windows sockets code for a refused connection, and the message is expected to
    // carry it.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Connect fails with error [10061].\n");
    // A refusal is told apart from a time-out, which gives CommunicationFailure in the next test.
    EXPECT_EQ(got.kind, _Nembro_SystemException::NoPermission);
    EXPECT_EQ(debug.text(),
              "-->GetObjectReference socket == VALID_SOCKET \n"
              "-->GetObjectReference !connect return  error.[10061]\n");
}

TEST(RootReferenceE2e, AConnectNobodyAnswersFailsWithinTheScaledBoundAsATimeOut)
{
    // Must be in place before the fetch, whose time-outs it shrinks to a hundredth. Unscaled, the
    // wait could outlast the five seconds allowed below.
    loopback::ScopedTimeoutScale scale("0.01");
    qv::test::LoopbackAddress address;
    // Takes the root reference port on this address but lets connection attempts hang, so that
    // only the fetch's own time-out can end the wait.
    loopback::UnansweredListener silent(address.text(), kRootReferencePort);
    DebugSinkCapture debug;
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    Fetch got = fetch(address.text());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // 10060 is the Windows sockets code for a connection attempt that timed out.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Connect fails with error [10060].\n");
    EXPECT_EQ(got.kind, _Nembro_SystemException::CommunicationFailure);
    EXPECT_EQ(got.reference._is_nil(), 1);
}

}  // namespace
