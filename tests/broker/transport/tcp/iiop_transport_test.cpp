#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "broker/core/qvl_environment.h"
#include "broker/core/qvl_object.h"
#include "broker/core/system_exception.h"
#include "broker/transport/framework/nembro_transport_rpc_client.h"
#include "broker/transport/tcp/iiop_listening_point.h"
#include "broker/transport/tcp/iiop_root_reference.h"
#include "broker/transport/tcp/iiop_streams.h"
#include "broker/transport/tcp/iiop_transport.h"
#include "broker/transport/transport_limits.h"
#include "platform/debug_sink.h"
#include "tests/broker/transport/os/loopback_peer.h"
#include "tests/broker/transport/os/unanswered_listener.h"
#include "tests/support/test_socket.h"

namespace {

// Loopback octets arrive in far less; a test that waits this long has failed.
constexpr int kArrivalMs = 5000;

// A connection made through the layer's own calls, so that our end carries
// everything the layer's waits need; the far end is the test's, written and
// read behind the layer's back.
struct SocketPair {
    loopback::Pair link{230};
    qvNetHandle* ours = link.server;

    qv::test::TestSocket farEnd() const { return static_cast<qv::test::TestSocket>(link.client->socket); }
    void sendFar(const char* text) { ASSERT_TRUE(qv::test::SendAll(farEnd(), text, std::strlen(text))); }
    void closeFar() { ASSERT_EQ(qvNetClose(&link.client), QVOS_OK); }
    // The far end drops the connection with a reset, and our end has seen it.
    void resetFar()
    {
        const qvNetLinger abort{1, 0};
        ASSERT_EQ(qvNetSetLinger(link.client, &abort), QVOS_OK);
        closeFar();
        ASSERT_TRUE(qv::test::WaitReadable(static_cast<qv::test::TestSocket>(ours->socket), kArrivalMs));
    }
    // Our end, for an owner that closes it.
    qvNetHandle* handOver()
    {
        link.server = nullptr;
        return ours;
    }
    // What reached the far end: each piece of the first `expected` octets
    // waited for, then whatever else is there already.
    std::vector<unsigned char> drainFar(size_t expected)
    {
        std::vector<unsigned char> got;
        unsigned char chunk[8192];
        while (qv::test::WaitReadable(farEnd(), got.size() < expected ? kArrivalMs : 0)) {
            const long n = qv::test::ReceiveSome(farEnd(), chunk, sizeof chunk);
            if (n <= 0) break;
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }
};

// A stream's wait for a peer that does answer: never reached.
constexpr std::chrono::seconds kPatience{10};

TEST(IiopStreams, RawReadGathersUpToTheMinimumAcrossReceives)
{
    SocketPair pair;
    IIOP_Transport::Receiver receiver(pair.ours, kPatience);
    IIOP_Transport::InStream in(receiver);
    std::thread peer([&] {
        pair.sendFar("abcdef");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pair.sendFar("ghij");
    });
    unsigned char buffer[100] = {};
    const uint32_t got = in.raw_read(buffer, sizeof buffer, 10);
    peer.join();
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(std::memcmp(buffer, "abcdefghij", 10), 0);
    EXPECT_EQ(in.read_timed_out(), 0);
}

TEST(IiopStreams, RawReadOfAClosedConnectionGivesWhatCame)
{
    struct Case {
        const char* sent;
        uint32_t expected;
    };
    for (const Case c : {Case{"", 0}, Case{"abc", 3}}) {
        SocketPair pair;
        IIOP_Transport::Receiver receiver(pair.ours, kPatience);
        IIOP_Transport::InStream in(receiver);
        if (*c.sent != '\0') pair.sendFar(c.sent);
        pair.closeFar();
        unsigned char buffer[100] = {};
        EXPECT_EQ(in.raw_read(buffer, sizeof buffer, 10), c.expected) << c.sent;
        EXPECT_EQ(in.read_timed_out(), 0);
    }
}

TEST(IiopStreams, RawReadOfASilentPeerEndsAtTheStreamsWaitAsATimeOut)
{
    SocketPair pair;
    IIOP_Transport::Receiver receiver(pair.ours, std::chrono::milliseconds(50));
    IIOP_Transport::InStream in(receiver);
    pair.sendFar("abc");
    unsigned char buffer[100] = {};
    EXPECT_EQ(in.raw_read(buffer, sizeof buffer, 10), 3u);
    EXPECT_EQ(in.read_timed_out(), 1);
}

TEST(IiopStreams, AReadEndsAtItsDeadlineHoweverTheOctetsKeepComing)
{
    // A peer that trickles never falls silent, so only the deadline ends the
    // read: it holds although every receive finds an octet waiting.
    SocketPair pair;
    IIOP_Transport::Receiver receiver(pair.ours, kPatience);
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        while (!stop) {
            pair.sendFar("x");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto start = std::chrono::steady_clock::now();
    unsigned char buffer[100000] = {};
    int32_t timedOut = 0;
    const uint32_t got = receiver.read(buffer, sizeof buffer, sizeof buffer, start + std::chrono::milliseconds(100),
                                       &timedOut);
    const auto took = std::chrono::steady_clock::now() - start;
    stop = true;
    peer.join();
    EXPECT_GT(got, 0u);
    EXPECT_LT(got, sizeof buffer);
    EXPECT_EQ(timedOut, 1);
    EXPECT_LT(took, std::chrono::seconds(5)) << "the deadline, not the silence bound";
}

TEST(IiopStreams, ATimeOutBelongsToTheStreamWhoseReadRanOut)
{
    // Two clients on one connection read through one receiver: the second's
    // read must not wipe out the time-out the first is about to act on.
    SocketPair pair;
    IIOP_Transport::Receiver receiver(pair.ours, std::chrono::milliseconds(50));
    IIOP_Transport::InStream waitedOut(receiver);
    IIOP_Transport::InStream served(receiver);
    unsigned char buffer[16] = {};
    EXPECT_EQ(waitedOut.raw_read(buffer, sizeof buffer, 4), 0u);
    pair.sendFar("abcd");
    EXPECT_EQ(served.raw_read(buffer, sizeof buffer, 4), 4u);
    EXPECT_EQ(served.read_timed_out(), 0);
    EXPECT_EQ(waitedOut.read_timed_out(), 1);
}

TEST(IiopReceiver, OctetsPastAReadWaitForTheNextOne)
{
    SocketPair pair;
    IIOP_Transport::Receiver receiver(pair.ours, kPatience);
    pair.sendFar("abcdefghij");
    pair.closeFar();
    unsigned char buffer[16] = {};
    ASSERT_EQ(receiver.read(buffer, 4, 4), 4u);
    EXPECT_EQ(receiver.buffered(), 6u);
    // The rest comes from what was received, though the peer has gone since.
    ASSERT_EQ(receiver.read(buffer + 4, sizeof buffer - 4, 6), 6u);
    EXPECT_EQ(std::memcmp(buffer, "abcdefghij", 10), 0);
    EXPECT_EQ(receiver.read(buffer, 1, 1), 0u);
}

TEST(IiopReceiver, ALongReadArrivesWholeAndLeavesWhatFollows)
{
    SocketPair pair;
    IIOP_Transport::Receiver receiver(pair.ours, kPatience);
    std::vector<unsigned char> block(3 * kIiopReadAheadSize + 5);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 13 + 1);
    std::thread peer([&] {
        ASSERT_TRUE(qv::test::SendAll(pair.farEnd(), block.data(), 100));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(qv::test::SendAll(pair.farEnd(), block.data() + 100, block.size() - 100));
        pair.sendFar("xyz");
    });
    std::vector<unsigned char> got(block.size());
    unsigned char head[10];
    ASSERT_EQ(receiver.read(head, sizeof head, sizeof head), sizeof head);
    std::memcpy(got.data(), head, sizeof head);
    const uint32_t rest = static_cast<uint32_t>(block.size() - sizeof head);
    EXPECT_EQ(receiver.read(got.data() + sizeof head, rest, rest), rest);
    unsigned char tail[3] = {};
    EXPECT_EQ(receiver.read(tail, 3, 3), 3u);
    peer.join();
    EXPECT_EQ(got, block);
    EXPECT_EQ(std::memcmp(tail, "xyz", 3), 0);
}

TEST(IiopStreams, OverflowSendsTheBufferAndEmptiesIt)
{
    SocketPair pair;
    IIOP_Transport::OutStream out(pair.ours);
    // An empty buffer is a send of nothing, and success.
    EXPECT_EQ(out.flush(), 1);
    EXPECT_TRUE(pair.drainFar(0).empty());

    // More than one buffer's worth leaves in full buffers while it is written.
    std::vector<unsigned char> data(10000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
    ASSERT_EQ(out.write_octets(data.data(), static_cast<uint32_t>(data.size())), 1);
    ASSERT_EQ(out.flush(), 1);
    EXPECT_EQ(pair.drainFar(data.size()), data);
}

TEST(IiopStreams, OverflowOnABrokenConnectionFails)
{
    SocketPair pair;
    IIOP_Transport::OutStream out(pair.ours);
    pair.resetFar();
    ASSERT_EQ(out.write_ulong(7), 1);
    EXPECT_EQ(out.flush(), 0);
}

TEST(IiopTransport, AnUnresolvableHostNeverReachesTheLocalHost)
{
    // A listener on 127.0.0.1, where a connect to the address 0 would land.
    uint16_t port = 0;
    const qv::test::TestSocket listener = qv::test::ListenTcp("127.0.0.1", 0, 4, &port);
    ASSERT_NE(listener, qv::test::kNoTestSocket);

    IIOP_Transport::Info info;
    const uint32_t before = IIOP_Transport::listening_point_count();
    for (const char* host : {"no-such-host.invalid", "0.0.0.0", ""}) {
        EXPECT_EQ(info.create_listening_point(_Nembro_String(host), port), nullptr) << host;
    }
    EXPECT_EQ(IIOP_Transport::listening_point_count(), before);
    EXPECT_FALSE(qv::test::WaitReadable(listener, 0)) << "a connection reached the local listener";
    qv::test::CloseTestSocket(listener);
}

TEST(IiopListeningPoint, AnAbandonedMessageSendsNothingMoreAndClosesOnceAPieceWent)
{
    struct Case {
        const char* name;
        uint32_t written;  // octets written before the stream is abandoned
        bool abandon;
        size_t delivered;
        int32_t closed;
    } const cases[] = {
        {"whole message", 100, false, 100, 0},
        {"abandoned while buffered", 100, true, 0, 0},
        // One buffer went out before the failure: the peer has a piece.
        {"abandoned after a buffer went", kIiopStreamBufferSize + 100u, true, kIiopStreamBufferSize, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IIOP_Transport::Info transport;
        const uint32_t before = IIOP_Transport::listening_point_count();
        SocketPair pair;
        qvNetHandle* socket = pair.handOver();  // the connection owns it now
        auto* point = new IIOP_Transport::ListeningPoint(IIOP::ListenPoint{}, IIOP::ListenPoint{}, socket);
        point->_add_ref();  // the test's
        point->_add_ref();  // handed to the list
        IIOP_Transport::add_listening_point(point);

        GIOP_Transport::OutStream* out = point->get_outstream();
        ASSERT_NE(out, nullptr);
        const std::vector<unsigned char> octets(c.written, 0x5A);
        ASSERT_EQ(out->write_octets(octets.data(), c.written), 1);
        if (c.abandon) out->abandon();
        point->release_outstream(out);

        EXPECT_EQ(pair.drainFar(c.delivered).size(), c.delivered);
        EXPECT_EQ(point->closed(), c.closed);
        EXPECT_EQ(IIOP_Transport::listening_point_count(), before + (c.closed != 0 ? 0 : 1));
        IIOP_Transport::remove_listening_point(point);
        point->_release();
    }
}

TEST(IiopTransport, RemovingAConnectionTakesThatOneNotAnotherWithItsEndPoint)
{
    // This process connected to its own server lists its connection under
    // the local end and the accepted one under the peer's: the same end.
    IIOP_Transport::Info transport;
    const uint32_t before = IIOP_Transport::listening_point_count();
    const IIOP::ListenPoint end{_Nembro_String("127.0.0.1"), 4000};
    IIOP_Transport::ListeningPoint* points[2] = {};
    for (IIOP_Transport::ListeningPoint*& point : points) {
        point = new IIOP_Transport::ListeningPoint(end, end, nullptr);
        point->_add_ref();  // the test's
        point->_add_ref();  // handed to the list
        IIOP_Transport::add_listening_point(point);
    }
    IIOP_Transport::remove_listening_point(points[1]);
    std::vector<IIOP_Transport::ListeningPoint*> listed = IIOP_Transport::listed_points();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), points[0]), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), points[1]), 0);
    for (IIOP_Transport::ListeningPoint* point : listed) point->_release();
    IIOP_Transport::remove_listening_point(points[1]);  // no longer listed: nothing
    IIOP_Transport::remove_listening_point(points[0]);
    EXPECT_EQ(IIOP_Transport::listening_point_count(), before);
    for (IIOP_Transport::ListeningPoint* point : points) point->_release();
}

TEST(IiopTransport, AConnectNobodyAnswersFailsWithinTheScaledBound)
{
    // Scaled, the bound is a fifth of a second.
    loopback::ScopedTimeoutScale scale("0.01");
    loopback::UnansweredListener silent;
    IIOP_Transport::Info transport;
    const uint32_t before = IIOP_Transport::listening_point_count();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(transport.create_listening_point(_Nembro_String("127.0.0.1"), silent.port()), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(IIOP_Transport::listening_point_count(), before);
}

TEST(IiopTransport, EveryBindToAListedConnectionSharesItsOneClient)
{
    // One client reads a connection: two would each drop the other's replies.
    IIOP_Transport::Info transport;
    const IIOP::ListenPoint end{_Nembro_String("127.0.0.1"), 4001};
    auto* point = new IIOP_Transport::ListeningPoint(end, end, nullptr);
    point->_add_ref();  // handed to the list
    IIOP_Transport::add_listening_point(point);

    _Nembro_Transport_RPC_Client* first = transport.create_listening_point(end.host, end.port);
    _Nembro_Transport_RPC_Client* second = transport.create_listening_point(end.host, end.port);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->_ref_count(), 2);
    second->_release();

    // A client that was shut down is handed out no more, and its connection,
    // which can carry no further message, is closed and leaves the list: it
    // lives only as long as its last holder.
    const uint32_t listed = IIOP_Transport::listening_point_count();
    first->shutdown();
    EXPECT_EQ(point->closed(), 1);
    EXPECT_EQ(IIOP_Transport::listening_point_count(), listed - 1);
    EXPECT_EQ(point->shared_client(), nullptr);
    first->_release();
}

TEST(IiopTransport, HostAddressesResolveToNetworkOrder)
{
    EXPECT_EQ(IIOP_Transport::resolveHostAddress("127.0.0.9"), qv::test::NetworkAddress(0x7F000009));
    EXPECT_EQ(IIOP_Transport::resolveHostAddress("no-such-host.invalid"), 0u);
    EXPECT_EQ(IIOP_Transport::resolveHostAddress(nullptr), 0u);
}

TEST(IiopTransport, UsageListsTheBidirectionalPolicy)
{
    testing::internal::CaptureStdout();
    iiopModuleCallback(2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  IIOP Transport options\n"
              "    -DBidirectionalPolicy=[NORMAL | BOTH]\n"
              "                  select BOTH to allow callbacks on the same port\n");
}

TEST(RootReference, HostTextsAreClassedBeforeAnyLookUp)
{
    using IIOP::HostTextKind;
    struct Case {
        const char* text;
        HostTextKind kind;
    };
    const Case cases[] = {
        {"192.168.0.7", HostTextKind::DottedAddress},
        {"1.2.3.256", HostTextKind::InvalidAddress},
        {"255.255.255.255", HostTextKind::InvalidAddress},
        {"fe80::1", HostTextKind::InvalidAddress},
        {"1.2.3", HostTextKind::HostName},
        {"scanner-7.local", HostTextKind::HostName},
        {"", HostTextKind::HostName},
    };
    for (const Case& c : cases) EXPECT_EQ(IIOP::classifyHostText(c.text), c.kind) << c.text;
}

TEST(RootReference, BadHostTextsFailWithoutAConnect)
{
    InitSystemExceptionIds(0);
    struct Case {
        _Nembro_String host;
        int32_t kind;
    };
    const Case cases[] = {
        {_Nembro_String(), _Nembro_SystemException::BadParameter},
        {_Nembro_String("no-such-host.invalid"), _Nembro_SystemException::BadParameter},
        {_Nembro_String("255.255.255.255"), _Nembro_SystemException::CommunicationFailure},
        {_Nembro_String("1.2.3.256"), _Nembro_SystemException::CommunicationFailure},
        {_Nembro_String("fe80::1"), _Nembro_SystemException::CommunicationFailure},
        // Would reach the local host instead of a device.
        {_Nembro_String("0.0.0.0"), _Nembro_SystemException::CommunicationFailure},
    };
    for (const Case& c : cases) {
        DebugSinkCapture debug;
        _QVL_Environment env;
        _QVL_Object reference;
        IIOP::GetObjectReference(c.host, reference, env);
        const _Nembro_SystemException* s = _Nembro_SystemException::_narrowException(env.exception());
        ASSERT_NE(s, nullptr) << c.host.c_str();
        EXPECT_EQ(s->minor(), c.kind) << c.host.c_str();
        EXPECT_EQ(s->completed().value(), _Nembro_CompletionStatus::MAYBE);
        // No socket was made for any of them.
        EXPECT_EQ(debug.text().find("VALID_SOCKET"), std::string::npos) << c.host.c_str();
        EXPECT_EQ(reference._is_nil(), 1);
    }
}

}  // namespace
