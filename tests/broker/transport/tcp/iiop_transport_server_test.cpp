/*
 * Drives the TCP server through real loopback sockets with messages written octet by octet, and
 * checks which leave a connection open, which end it and what stopping sends. RunningServer opens
 * a system-chosen port and runs the server on a second thread; Peer connects to it and collects
 * what comes back within a time limit. The threads meet in the static count of listed connections,
 * so tests compare it with a value read beforehand. The key test runs no server and hands its keys
 * straight to dispatch frames.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "broker/transport/cdr/iop_sequence_out_stream.h"
#include "broker/transport/tcp/iiop_listening_point.h"
#include "broker/transport/tcp/iiop_object_key.h"
#include "broker/transport/tcp/iiop_transport.h"
#include "broker/transport/tcp/iiop_transport_server.h"
#include "tests/support/test_socket.h"

namespace {

using Octets = std::vector<unsigned char>;

// A raw peer of the server, every wait on it bounded.
struct Peer {
    qv::test::TestSocket socket = qv::test::kNoTestSocket;

    explicit Peer(uint16_t port)
    {
        int error = 0;
        socket = qv::test::ConnectTcp("127.0.0.1", port, &error);
        // EXPECT, not ASSERT: a fatal assertion returns from its function with a value expression,
        // which a constructor may not do.
        EXPECT_NE(socket, qv::test::kNoTestSocket) << "error " << error;
    }
    ~Peer() { qv::test::CloseTestSocket(socket); }
    // A failed ASSERT here leaves only send(); the calling test goes on.
    void send(const Octets& data) { ASSERT_TRUE(qv::test::SendAll(socket, data.data(), data.size())); }
    // What came within `ms` milliseconds, until the server closed.
    Octets receive(int ms, bool* closed)
    {
        Octets got;
        *closed = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Loops to the deadline because TCP may deliver one message in pieces. A silent, open
        // connection therefore costs the full `ms`, and may overrun it by about one 50 ms wait.
        while (std::chrono::steady_clock::now() < end) {
            if (!qv::test::WaitReadable(socket, 50)) continue;
            unsigned char chunk[256];
            const long n = qv::test::ReceiveSome(socket, chunk, sizeof chunk);
            // An orderly close and a receive error both count as closed; `closed` left false means
            // the time ran out.
            if (n <= 0) {
                *closed = true;
                break;
            }
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }
};

// A server on a port of the system's choosing, running on its own thread.
struct RunningServer {
    IIOP_Transport::Info transport;  // the connection list the server fills
    IIOP_Transport::Server server;
    std::thread thread;

    RunningServer()
    {
        // The socket is opened here, before the thread starts, so port() is already known when a
        // Peer is built.
        server.set_endpoint(_Nembro_String("anyhost:0"));
        thread = std::thread([this] { server.run(); });
    }
    ~RunningServer()
    {
        server.stop();
        // A test may have stopped and joined already, and joining twice would throw. Without any
        // join, destroying the running thread would end the program.
        if (thread.joinable()) thread.join();
    }
    // Waits (bounded) until `count` connections are listed.
    bool awaitListed(uint32_t count)
    {
        // At most 200 waits of 20 ms, about four seconds. The match is exact, so a count already
        // past `count` does not satisfy it.
        for (int i = 0; i < 200; ++i) {
            if (IIOP_Transport::listening_point_count() == count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};

// The two messages differ only at index 7, 3 against 5, the octet the drop test prints to tell its
// cases apart.
const Octets kLocateRequest = {'G', 'I', 'O', 'P', 1, 0, 1, 3, 0, 0, 0, 0};
const Octets kCloseConnection = {'G', 'I', 'O', 'P', 1, 0, 1, 5, 0, 0, 0, 0};

TEST(IiopServer, TheEndPointsPortIsUsedAndItsHostIgnored)
{
    IIOP_Transport::Server server;
    EXPECT_EQ(server.state(), 2);
    server.set_endpoint(_Nembro_String("scanner.example:0"));
    EXPECT_NE(server.port(), 0);
    EXPECT_NE(server.port(), 9500);
    EXPECT_STREQ(server.host().c_str(), "0.0.0.0");
    // A second open keeps the socket it has.
    const uint16_t port = server.port();
    server.open();
    EXPECT_EQ(server.port(), port);
}

TEST(IiopServer, APortTextThatNamesNoPortOpensNoSocket)
{
    // 70000 would wrap to 4464, another service's port.
    for (const char* text : {"anyhost:70000", "anyhost:9500x", "anyhost:"}) {
        SCOPED_TRACE(text);
        IIOP_Transport::Server server;
        server.set_endpoint(_Nembro_String(text));
        // An accepted text ending in \":0\" yields a nonzero port, so 0 here means the text was
        // refused.
        EXPECT_EQ(server.port(), 0);
    }
}

TEST(IiopServer, LocateRequestsStayOpenAndStoppingClosesEveryConnection)
{
    const uint32_t before = IIOP_Transport::listening_point_count();
    std::vector<Octets> received;
    std::vector<bool> closedAtEnd;
    {
        RunningServer running;
        Peer first(running.server.port());
        Peer second(running.server.port());
        // A connect can succeed before the server has accepted it; stopping earlier could miss a
        // connection.
        ASSERT_TRUE(running.awaitListed(before + 2));
        first.send(kLocateRequest);
        bool closed = false;
        EXPECT_TRUE(first.receive(300, &closed).empty());
        EXPECT_FALSE(closed);

        running.server.stop();
        running.thread.join();
        for (Peer* peer : {&first, &second}) {
            received.push_back(peer->receive(2000, &closed));
            closedAtEnd.push_back(closed);
        }
    }
    // Checked after the block, when peers and server are gone, so the count below covers the whole
    // teardown.
    for (size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i], kCloseConnection) << i;
        EXPECT_TRUE(closedAtEnd[i]) << i;
    }
    EXPECT_EQ(IIOP_Transport::listening_point_count(), before);
}

TEST(IiopServer, ForeignKeysAndOtherMessagesDropTheConnection)
{
    // A request for a key that is not the broker's own form.
    const Octets foreignKey = {'G', 'I', 'O', 'P', 1, 0, 1, 0, 24, 0, 0, 0,
                               0, 0, 0, 0,  1, 0, 0, 0,  1, 0, 0, 0,
                               3, 0, 0, 0, 'k', 'e', 'y', 0, 0, 0, 0, 0};
    const Octets cancel = {'G', 'I', 'O', 'P', 1, 0, 1, 2, 4, 0, 0, 0, 1, 0, 0, 0};
    // Both come in one receive; the second then shows on no socket, and is
    // served all the same.
    Octets locateThenClose = kLocateRequest;
    // The locate request alone leaves the connection open, so a close here shows that the second
    // message was handled too.
    locateThenClose.insert(locateThenClose.end(), kCloseConnection.begin(), kCloseConnection.end());
    for (const Octets& message : {foreignKey, cancel, kCloseConnection, locateThenClose}) {
        const uint32_t before = IIOP_Transport::listening_point_count();
        RunningServer running;
        Peer peer(running.server.port());
        ASSERT_TRUE(running.awaitListed(before + 1));
        peer.send(message);
        bool closed = false;
        peer.receive(3000, &closed);
        EXPECT_TRUE(closed) << int(message[7]);
        // Awaited while the server still runs, so the drop comes from the message and not from
        // stopping.
        EXPECT_TRUE(running.awaitListed(before));
    }
}

TEST(IiopServer, ReadTargetTakesOnlyTheBrokersOwnKeyForm)
{
    qvNetHandle* socket = nullptr;
    ASSERT_EQ(qvNetSocket(&socket, QVNET_AF_INET, QVNET_SOCK_STREAM, 0), QVOS_OK);
    auto* point = new IIOP_Transport::ListeningPoint(IIOP::ListenPoint{}, IIOP::ListenPoint{}, socket);
    // The test's own reference, held across all the frames below and given back at the end.
    point->_add_ref();

    const _IOP_OctetSeq own = buildIiopObjectKey(_Nembro_String("instance-1"), _Nembro_String("object-2"));
    _IOP_SequenceOutStream foreign(64);
    foreign.write_octet(0);
    foreign.write_chars("USBIOP1.0", 9);
    _IOP_SequenceOutStream longer(64);
    // The accepted key plus one octet: a reader that did not check for the key's end would take
    // it.
    longer.write_octets(own.data(), own.length());
    longer.write_octet(0);
    struct Case {
        const char* name;
        _IOP_OctetSeq key;
        int accepted;
    };
    const Case cases[] = {
        {"own", own, 1},
        {"other mark", foreign.to_octet_seq(), 0},
        {"octet after the second sequence", longer.to_octet_seq(), 0},
        {"empty", _IOP_OctetSeq(), 0},
    };
    for (const Case& c : cases) {
        GIOP::RequestHeader header;
        header.objectKey = c.key;
        header.operation = _Nembro_String("GetStatus");
        auto* frame = new _IIOP_DispatchFrame(point, header);
        EXPECT_EQ(frame->read_target(), c.accepted) << c.name;
        frame->_release();
    }
    point->_release();
}

}  // namespace
