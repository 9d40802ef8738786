#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

#include "broker/core/call_info.h"
#include "broker/core/idl_types.h"
#include "broker/core/qvl_environment.h"
#include "broker/core/system_exception.h"
#include "broker/transport/framework/nembro_transport_rpc_client.h"
#include "broker/transport/reference/iop_ior.h"
#include "broker/transport/reference/iop_profile_list.h"
#include "broker/transport/tcp/iiop_listening_point.h"
#include "broker/transport/tcp/iiop_profile.h"
#include "broker/transport/tcp/iiop_transport.h"
#include "broker/transport/transport_limits.h"
#include "tests/broker/transport/tcp/iiop_test_calls.h"
#include "tests/platform/scoped_timeout_scale.h"
#include "tests/support/loopback_address.h"
#include "tests/support/support_limits.h"
#include "tests/support/test_socket.h"

namespace {

const ::testing::Environment* const kBroker = ::testing::AddGlobalTestEnvironment(new iiop_test::BrokerEnvironment);

using iiop_test::add;
using iiop_test::echo;
using iiop_test::referenceFrom;
using iiop_test::rootText;
using iiop_test::traced;

// A device of the test's own, and its root reference's text.
struct Device {
    qv::test::LoopbackAddress address;
    qv::test::EmulatorProcess emulator{qv::test::EmulatorOptions{.address = address.text()}};
    std::string text = rootText(emulator);
};

// The reply wait of the connections made under the time-out scale `scale`.
std::chrono::milliseconds replyWaitUnder(const char* scale)
{
    return ScaledTimeout(kReplyWaitSeconds, ParseTimeoutScale(scale));
}

// The connection a called reference was bound through.
IIOP_Transport::ListeningPoint* boundPoint(const _Nembro_Object& target)
{
    return IIOP_Transport::ListeningPoint::_narrow(target.bound_listen_point());
}

TEST(IiopTransportE2e, ReferencesNamingOneEndPointShareOneConnection)
{
    Device device;
    ASSERT_FALSE(device.text.empty());
    const uint32_t before = IIOP_Transport::listening_point_count();
    {
        _QVL_Object first = referenceFrom(device.text);
        _QVL_Object second = referenceFrom(rootText(device.emulator));
        int32_t sum = 0;
        ASSERT_EQ(add(first, 2, 3, &sum), 1);
        EXPECT_EQ(sum, 5);
        ASSERT_EQ(add(second, -7, 4, &sum), 1);
        EXPECT_EQ(sum, -3);
        EXPECT_EQ(boundPoint(first), boundPoint(second));
        EXPECT_EQ(traced(device.emulator, "connect service"), 1);
        EXPECT_EQ(IIOP_Transport::listening_point_count(), before + 1);

        // The connection's end point is the local end the device sees.
        IIOP_Transport::ListeningPoint* point = boundPoint(first);
        ASSERT_NE(point, nullptr);
        EXPECT_STREQ(point->host().c_str(), "127.0.0.1");
        EXPECT_NE(point->port(), device.emulator.servicePort());
        EXPECT_EQ(IIOP_Transport::disconnect_listening_point(point->host(), point->port()), 1);
    }
    EXPECT_EQ(IIOP_Transport::listening_point_count(), before);
}

TEST(IiopTransportE2e, MessagesLongerThanOneBufferArriveIntact)
{
    Device device;
    _QVL_Object target = referenceFrom(device.text);
    std::string text(10000, 'x');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    EXPECT_EQ(echo(target, text), text);
    EXPECT_EQ(echo(target, "short"), "short");
    IIOP_Transport::ListeningPoint* point = boundPoint(target);
    ASSERT_NE(point, nullptr);
    IIOP_Transport::disconnect_listening_point(point->host(), point->port());
}

TEST(IiopTransportE2e, DisconnectEndsTheConnectionAndTheNextReferenceConnectsAfresh)
{
    Device device;
    _QVL_Object target = referenceFrom(device.text);
    int32_t sum = 0;
    ASSERT_EQ(add(target, 1, 1, &sum), 1);
    IIOP_Transport::ListeningPoint* point = boundPoint(target);
    ASSERT_NE(point, nullptr);
    const uint32_t before = IIOP_Transport::listening_point_count();
    ASSERT_EQ(IIOP_Transport::disconnect_listening_point(point->host(), point->port()), 1);
    EXPECT_EQ(IIOP_Transport::listening_point_count(), before - 1);
    // A second disconnect of the same end point finds nothing.
    EXPECT_EQ(IIOP_Transport::disconnect_listening_point(point->host(), point->port()), 0);

    // The reference still holding the dead connection fails cleanly ...
    int32_t kind = -1;
    EXPECT_EQ(add(target, 5, 5, &sum, &kind), 0);
    EXPECT_NE(kind, -1);
    target = _QVL_Object();

    // ... and a fresh one to the same device is not handed the dead client.
    _QVL_Object fresh = referenceFrom(rootText(device.emulator));
    ASSERT_EQ(add(fresh, 20, 22, &sum), 1);
    EXPECT_EQ(sum, 42);
    EXPECT_EQ(traced(device.emulator, "connect service"), 2);
    IIOP_Transport::ListeningPoint* again = boundPoint(fresh);
    ASSERT_NE(again, nullptr);
    IIOP_Transport::disconnect_listening_point(again->host(), again->port());
}

TEST(IiopTransportE2e, RemovingAnUnlistedEndPointChangesNothing)
{
    Device device;
    _QVL_Object target = referenceFrom(device.text);
    int32_t sum = 0;
    ASSERT_EQ(add(target, 1, 2, &sum), 1);
    IIOP_Transport::ListeningPoint* point = boundPoint(target);
    ASSERT_NE(point, nullptr);
    const uint32_t before = IIOP_Transport::listening_point_count();
    IIOP_Transport::remove_listening_point(point->host(), static_cast<uint16_t>(point->port() + 1));
    IIOP_Transport::remove_listening_point(_Nembro_String("localhost"), point->port());
    EXPECT_EQ(IIOP_Transport::listening_point_count(), before);
    // Removed from the list, the connection still serves the clients on it.
    IIOP_Transport::remove_listening_point(point->host(), point->port());
    EXPECT_EQ(IIOP_Transport::listening_point_count(), before - 1);
    ASSERT_EQ(add(target, 3, 4, &sum), 1);
    EXPECT_EQ(sum, 7);
    EXPECT_EQ(traced(device.emulator, "connect service"), 1);
}

TEST(IiopTransportE2e, EndPointTextNamesHostSemicolonPort)
{
    Device device;
    IIOP_Transport::Info info;
    struct Case {
        std::string text;
        bool connects;
    };
    const Case cases[] = {
        {device.emulator.address() + ";9500", true},
        {device.emulator.address() + ":9500", false},
        // Only ten digits are read: "0000009500" of "0000009500123".
        {device.emulator.address() + ";0000009500123", true},
        {device.emulator.address() + ";9501", false},
        // 75036 would wrap to 9500.
        {device.emulator.address() + ";75036", false},
        {device.emulator.address() + ";9500x", false},
        {device.emulator.address() + ";", false},
    };
    for (const Case& c : cases) {
        _Nembro_Transport_RPC_Client* client = info.create_listening_point_from_text(_Nembro_String(c.text.c_str()));
        EXPECT_EQ(client != nullptr, c.connects) << c.text;
        if (client == nullptr) continue;
        auto* point = IIOP_Transport::ListeningPoint::_narrow(client->bound_listen_point());
        IIOP_Transport::disconnect_listening_point(point->host(), point->port());
        client->_release();
    }
}

TEST(IiopTransportE2e, ARefusedServicePortBindsNothing)
{
    // The reference names the service port; with nobody listening there the
    // call fails and no connection is listed.
    qv::test::LoopbackAddress otherAddress;
    qv::test::EmulatorProcess refusing(
        qv::test::EmulatorOptions{.address = otherAddress.text(), .faults = {"refuse-service"}});
    const std::string text = rootText(refusing);
    ASSERT_FALSE(text.empty());
    const uint32_t before = IIOP_Transport::listening_point_count();
    _QVL_Object target = referenceFrom(text);
    int32_t sum = 0;
    int32_t kind = -1;
    EXPECT_EQ(add(target, 1, 2, &sum, &kind), 0);
    EXPECT_NE(kind, -1);
    EXPECT_EQ(IIOP_Transport::listening_point_count(), before);
}

TEST(IiopTransportE2e, AReplyCutOffMidwayFailsTheCallInsteadOfWaiting)
{
    for (const char* fault : {"close-mid-reply", "reset-mid-reply"}) {
        qv::test::LoopbackAddress address;
        qv::test::EmulatorProcess device(qv::test::EmulatorOptions{.address = address.text(), .faults = {fault}});
        _QVL_Object target = referenceFrom(rootText(device));
        int32_t sum = 0;
        int32_t kind = -1;
        EXPECT_EQ(add(target, 1, 2, &sum, &kind), 0) << fault;
        EXPECT_NE(kind, -1) << fault;
        IIOP_Transport::ListeningPoint* point = boundPoint(target);
        if (point != nullptr) IIOP_Transport::disconnect_listening_point(point->host(), point->port());
    }
}

TEST(IiopTransportE2e, ABoundReferenceNamesItsConnectionsLocalEndAsTheTcpEndPoint)
{
    Device device;
    _QVL_Object target = referenceFrom(device.text);
    // Never called: no connection to name.
    EXPECT_EQ(target.bound_listen_point(), nullptr);
    int32_t sum = 0;
    ASSERT_EQ(add(target, 1, 2, &sum), 1);

    _Nembro_Transport_ListeningPoint* point = target.bound_listen_point();
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->transport_kind(), _Nembro_Transport_ListeningPoint::Tcp);
    const std::optional<IIOP::ListenPoint> end = IIOP_Transport::end_point_of(point);
    ASSERT_TRUE(end.has_value());
    IIOP_Transport::ListeningPoint* tcp = boundPoint(target);
    ASSERT_NE(tcp, nullptr);
    const auto [host, port] = qv::test::LocalEnd(static_cast<qv::test::TestSocket>(tcp->socket()->socket));
    EXPECT_EQ(std::string(end->host.c_str()), host);
    EXPECT_EQ(end->port, port);
    EXPECT_NE(end->port, device.emulator.servicePort());
    IIOP_Transport::disconnect_listening_point(tcp->host(), tcp->port());
}

// The object-reference type of interface `id`.
_Nembro_TypeRef interfaceType(const char* id)
{
    return _Nembro_TypeRef(new _Nembro_IDL_ObjrefType(_Nembro_String(id), _Nembro_String(""), 1));
}

int32_t exceptionKind(const _QVL_Environment& env)
{
    const _Nembro_SystemException* s = _Nembro_SystemException::_narrowException(env.exception());
    return s != nullptr ? s->minor() : -1;
}

TEST(IiopTransportE2e, TheDeviceAnswersWhetherItsObjectIsOfAnInterface)
{
    Device device;
    _QVL_Object target = referenceFrom(device.text);
    struct Case {
        const char* id;
        int32_t answer;
    };
    const Case cases[] = {
        {"IDL:EmulatorProbe:1.0", 1},
        {"IDL:CORBA/Object:1.0", 1},
        {"IDL:Device:1.0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        _QVL_Environment env;
        EXPECT_EQ(target._is_a(interfaceType(c.id), env.callInfo()), c.answer);
        EXPECT_EQ(env.exception(), nullptr);
    }
    EXPECT_EQ(traced(device.emulator, "request tcp _is_a"), 3);
    IIOP_Transport::ListeningPoint* point = boundPoint(target);
    ASSERT_NE(point, nullptr);
    IIOP_Transport::disconnect_listening_point(point->host(), point->port());
}

TEST(IiopTransportE2e, ASystemExceptionToTheInterfaceQuestionAnswersNoAndStays)
{
    qv::test::LoopbackAddress address;
    qv::test::EmulatorProcess device(
        qv::test::EmulatorOptions{.address = address.text(), .faults = {"system-exception:NoPermission@_is_a"}});
    _QVL_Object target = referenceFrom(rootText(device));
    _QVL_Environment env;
    EXPECT_EQ(target._is_a(interfaceType("IDL:EmulatorProbe:1.0"), env.callInfo()), 0);
    EXPECT_EQ(exceptionKind(env), _Nembro_SystemException::NoPermission);
    IIOP_Transport::ListeningPoint* point = boundPoint(target);
    if (point != nullptr) IIOP_Transport::disconnect_listening_point(point->host(), point->port());
}

TEST(IiopTransportE2e, ASilentDeviceFailsTheCallOnceTheScaledReplyWaitRunsOut)
{
    // Read when the connection is made: 210 s become about one second.
    ScopedTimeoutScale shortWaits(kShortTimeoutScale);
    qv::test::LoopbackAddress address;
    qv::test::EmulatorProcess device(
        qv::test::EmulatorOptions{.address = address.text(), .faults = {"silent-reply@add"}});
    _QVL_Object target = referenceFrom(rootText(device));
    int32_t sum = 0;
    int32_t kind = -1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(add(target, 1, 2, &sum, &kind), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(kind, _Nembro_SystemException::CommunicationFailure);
    // The scaled wait, far below the unscaled 210 s; a call that timed out
    // is not sent again.
    EXPECT_LT(waited, replyWaitUnder(kShortTimeoutScale) + qv::test::kLoadedMachineSlack);
    EXPECT_EQ(iiop_test::tracedOnceThere(device, "request tcp add"), 1);
    IIOP_Transport::ListeningPoint* point = boundPoint(target);
    if (point != nullptr) IIOP_Transport::disconnect_listening_point(point->host(), point->port());
}

// Devices that keep a caller waiting by what they send, or by not taking what
// it sends: each call ends within the reply bound of its send (210 s scaled
// to about a second) and fails, whatever the device does meanwhile.
TEST(IiopTransportE2e, EveryCallEndsWithinTheReplyBoundWhateverTheDeviceDoes)
{
    ScopedTimeoutScale shortWaits(kShortTimeoutScale);
    struct Case {
        const char* fault;
        std::string text;  // echoed
        int32_t kind;
    };
    const Case cases[] = {
        // Without a bound on the whole reply: about a minute, one octet at a time.
        {"trickle-reply:300@echoString", "slow", _Nembro_SystemException::CommunicationFailure},
        // Without it: for ever, each stray coming well within the silence bound.
        {"stray-replies:200@echoString", "strays", _Nembro_SystemException::CommunicationFailure},
        // Without a send bound: for ever, the request filling every buffer on the way.
        {"never-read", std::string(16 << 20, 'x'), _Nembro_SystemException::Marshaling},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        qv::test::LoopbackAddress address;
        qv::test::EmulatorProcess device(qv::test::EmulatorOptions{.address = address.text(), .faults = {c.fault}});
        _QVL_Object target = referenceFrom(rootText(device));
        const auto start = std::chrono::steady_clock::now();
        int32_t kind = -1;
        EXPECT_EQ(echo(target, c.text, &kind), "<failed>");
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  replyWaitUnder(kShortTimeoutScale) + qv::test::kLoadedMachineSlack);
        EXPECT_EQ(kind, c.kind);
        IIOP_Transport::ListeningPoint* point = boundPoint(target);
        if (point != nullptr) IIOP_Transport::disconnect_listening_point(point->host(), point->port());
    }
}

TEST(IiopTransportE2e, AReplyWaitThatRunsOutBeforeTheReplyBeginsFailsOnlyThatCall)
{
    // The first reply comes half a reply wait after the first call has
    // given up, and so half a wait before the second call would: a margin on
    // either side that holds on a loaded machine.
    ScopedTimeoutScale waits(kEmulatorTimeoutScale);
    const std::chrono::milliseconds wait = replyWaitUnder(kEmulatorTimeoutScale);
    const std::string lateReply = "late-reply:" + std::to_string((wait + wait / 2).count()) + "@add#1";
    qv::test::LoopbackAddress address;
    qv::test::EmulatorProcess device(qv::test::EmulatorOptions{.address = address.text(), .faults = {lateReply}});
    _QVL_Object target = referenceFrom(rootText(device));
    int32_t sum = 0;
    int32_t kind = -1;
    EXPECT_EQ(add(target, 1, 2, &sum, &kind), 0);
    EXPECT_EQ(kind, _Nembro_SystemException::CommunicationFailure);
    // The same connection carries the next call; the late reply is skipped.
    ASSERT_EQ(add(target, 20, 22, &sum, &kind), 1) << kind;
    EXPECT_EQ(sum, 42);
    EXPECT_EQ(traced(device, "connect service"), 1);
    EXPECT_EQ(traced(device, "request tcp add"), 2);
    IIOP_Transport::ListeningPoint* point = boundPoint(target);
    if (point != nullptr) IIOP_Transport::disconnect_listening_point(point->host(), point->port());
}

// A reference whose TCP profiles name these ports of `host`, in this order.
_Nembro_Object referenceThrough(const std::string& host, std::initializer_list<uint16_t> ports)
{
    _IOP_ProfileList list;
    for (uint16_t port : ports)
        list.append(_IOP_Profile::adopt(new _IIOP_Profile(_Nembro_String(host.c_str()), port, _IOP_OctetSeq())));
    _IOP_IOR* record = _IOP_IOR::find_or_create(_Nembro_String("IDL:EmulatorProbe:1.0"), list);
    _Nembro_Object target(record);
    record->_release();
    return target;
}

TEST(IiopTransportE2e, OnlyTheLastTcpProfileIsConnected)
{
    Device device;
    qv::test::LoopbackAddress closed;  // nobody listens there
    IIOP_Transport::Info info;
    const uint16_t service = device.emulator.servicePort();
    const uint32_t before = IIOP_Transport::listening_point_count();
    {
        _Nembro_Object target = referenceThrough(device.emulator.address(), {service, 9});
        _IOP_Profile out;
        _Nembro_CallInfo call;
        EXPECT_EQ(info.bind(out, target, call), 0);
        EXPECT_EQ(out.valid(), 0);
        EXPECT_EQ(IIOP_Transport::listening_point_count(), before);
    }
    {
        _Nembro_Object target = referenceThrough(device.emulator.address(), {9, service});
        _IOP_Profile out;
        _Nembro_CallInfo call;
        ASSERT_EQ(info.bind(out, target, call), 1);
        _IIOP_Profile* bound = _IIOP_Profile::narrow(out);
        ASSERT_NE(bound, nullptr);
        EXPECT_EQ(bound->port(), service);
        EXPECT_EQ(IIOP_Transport::listening_point_count(), before + 1);

        // A later reference through the same end point, first in its list,
        // is served by that connection without a connect.
        _Nembro_Object later = referenceThrough(device.emulator.address(), {service, 9});
        _IOP_Profile again;
        ASSERT_EQ(info.bind(again, later, call), 1);
        EXPECT_EQ(_IIOP_Profile::narrow(again)->client(), bound->client());
        EXPECT_EQ(IIOP_Transport::listening_point_count(), before + 1);
        auto* point = IIOP_Transport::ListeningPoint::_narrow(bound->client()->bound_listen_point());
        IIOP_Transport::disconnect_listening_point(point->host(), point->port());
    }
}

}  // namespace
