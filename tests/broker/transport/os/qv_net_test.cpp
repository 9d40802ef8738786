/*
 * Drives the sockets layer over real loopback connections and checks both what it returns and how
 * system errors are mapped to its own codes. Most tests take a connected pair, act on one end and
 * look at the other. Sends and receives return a count or an error code in the same unsigned
 * value, so a result must be tested for failure before it is added up or used as a length. Where
 * timing matters, one side runs on a second thread or the test first waits for the socket to
 * become readable.
 */
#include "broker/transport/os/qv_net.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "loopback_peer.h"
#include "unanswered_listener.h"

namespace {

using loopback::Address;
using loopback::Closer;
using loopback::Pair;

TEST(qvNet, PointerArgumentsAreCheckedInOrder)
{
    qvNetHandle* handle = loopback::Stream();
    Closer closer{handle};
    qvNetAddr address = Address(201);
    int32_t length = sizeof address;
    char octet = 0;
    qvNetHostEnt host{};
    const qvNetLinger linger{1, 0};
    // Each call runs while the table is being built; the loop only compares the stored results.
    // Handles are judged before addresses and addresses before lengths: bind with both null
    // reports the handle, and with a good handle and address, 8 octets are too few for the 16 of
    // an address. The accept cases name the listening handle as their own output, so a refusal
    // must come before anything is written there.
    struct Case {
        const char* name;
        qvOSStatus got;
        qvOSStatus expected;
    } const cases[] = {
        {"socket out", qvNetSocket(nullptr, QVNET_AF_INET, QVNET_SOCK_STREAM, 0), QVNET_E_BAD_HANDLE},
        {"bind handle before address", qvNetBind(nullptr, nullptr, 16), QVNET_E_BAD_HANDLE},
        {"bind address", qvNetBind(handle, nullptr, 16), QVNET_E_BAD_ADDRESS},
        {"bind short address", qvNetBind(handle, &address, 8), QVNET_E_BAD_ADDRESS_LENGTH},
        {"listen handle", qvNetListen(nullptr, 5), QVNET_E_BAD_HANDLE},
        {"accept out", qvNetAccept(handle, nullptr, &address, &length), QVNET_E_BAD_HANDLE},
        {"accept address", qvNetAccept(handle, &handle, nullptr, &length), QVNET_E_BAD_ADDRESS},
        {"accept length", qvNetAccept(handle, &handle, &address, nullptr), QVNET_E_BAD_ADDRESS_LENGTH},
        {"connect address", qvNetConnect(handle, nullptr, 16), QVNET_E_BAD_ADDRESS},
        {"connect short address", qvNetConnect(handle, &address, 15), QVNET_E_BAD_ADDRESS_LENGTH},
        {"close", qvNetClose(nullptr), QVNET_E_BAD_HANDLE},
        {"getsockname length", qvNetGetSockName(handle, &address, nullptr), QVNET_E_BAD_ADDRESS_LENGTH},
        {"send data", qvNetSend(handle, nullptr, 1, 0), QVNET_E_BAD_BUFFER},
        {"send handle", qvNetSend(nullptr, &octet, 1, 0), QVNET_E_BAD_HANDLE},
        {"recv buffer", qvNetRecv(handle, nullptr, 1, 0), QVNET_E_BAD_BUFFER},
        {"recv negative size", qvNetRecv(handle, &octet, -1, 0), QVNET_E_BAD_BUFFER},
        {"linger record", qvNetSetLinger(handle, nullptr), QVNET_E_NULL_LINGER},
        {"linger handle", qvNetSetLinger(nullptr, &linger), QVNET_E_BAD_HANDLE},
        {"host name buffer", qvNetGetHostName(nullptr, 64), QVOS_E_NULL_POINTER},
        {"look-up name", qvNetGetHostByName(nullptr, 0, &host, 4), QVOS_E_NULL_POINTER},
        {"look-up out", qvNetGetHostByName("localhost", 0, nullptr, 4), QVOS_E_NULL_POINTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected) << std::hex << c.got;
    }
}

TEST(qvNet, ConnectWhereNothingListensIsRefused)
{
    // A bound socket that does not listen holds the port, so no one else can.
    qvNetHandle* holder = loopback::Stream();
    Closer holderCloser{holder};
    qvNetAddr address = Address(202);
    ASSERT_EQ(qvNetBind(holder, &address, sizeof address), QVOS_OK);
    int32_t length = sizeof address;
    // Reads back the address as bound, port included, so the connect below goes to exactly the
    // socket held here.
    ASSERT_EQ(qvNetGetSockName(holder, &address, &length), QVOS_OK);
    qvNetHandle* client = loopback::Stream();
    Closer clientCloser{client};
    EXPECT_EQ(qvNetConnect(client, &address, sizeof address), QVNET_E_CONNECTION_REFUSED);
}

TEST(qvNet, AConnectNobodyAnswersEndsAtTheSendTimeOut)
{
    loopback::UnansweredListener silent;
    qvNetHandle* client = loopback::Stream();
    Closer clientCloser{client};
    // The send time-out bounds a connect as well. The limit of 5 s below leaves a slow machine
    // plenty of room over 200 ms, yet still catches a connect that falls back on the system's own,
    // much longer wait.
    ASSERT_EQ(qvNetSetSendTimeout(client, 200), QVOS_OK);
    qvNetAddr address{};
    address.family = QVNET_AF_INET;
    address.port = qvNetHtons(silent.port());
    address.address = loopback::NetworkAddress(0x7F000001);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(qvNetConnect(client, &address, sizeof address), QVNET_E_TIMED_OUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(qvNet, AcceptAndGetSockNameGiveBothEnds)
{
    Pair pair(203);
    EXPECT_EQ(pair.bound.family, QVNET_AF_INET);
    // The last octet, 0xCB, is 203, the number given to the pair; the dotted text at the end must
    // agree.
    EXPECT_EQ(pair.bound.address, loopback::NetworkAddress(0x7F0000CB));
    EXPECT_NE(pair.bound.port, 0);
    qvNetAddr local{};
    int32_t length = sizeof local;
    ASSERT_EQ(qvNetGetSockName(pair.client, &local, &length), QVOS_OK);
    EXPECT_EQ(length, 16);
    EXPECT_EQ(pair.peer.family, QVNET_AF_INET);
    // The client's port was not chosen by the test, so what accept reported is compared with what
    // the client's own socket says.
    EXPECT_EQ(pair.peer.port, local.port);
    EXPECT_EQ(pair.peer.address, local.address);
    EXPECT_STREQ(qvNetInetNtoa(pair.bound.address), "127.0.0.203");
}

TEST(qvNet, BindErrorsOfTheSystemAreMapped)
{
    Pair pair(204);
    qvNetAddr again = pair.bound;
    // This socket is already bound, so the error is about its own state; the rival below is fresh
    // and fails because the address is taken.
    EXPECT_EQ(qvNetBind(pair.listener, &again, sizeof again), QVNET_E_ALREADY_BOUND);
    qvNetHandle* rival = loopback::Stream();
    Closer closer{rival};
    EXPECT_EQ(qvNetBind(rival, &again, sizeof again), QVNET_E_ADDRESS_IN_USE) << "the port has a listener";
    qvNetHandle* stranger = loopback::Stream();
    Closer strangerCloser{stranger};
    qvNetAddr documentation = Address(0);
    documentation.address = loopback::NetworkAddress(0xC6336401);  // 198.51.100.1: on no interface here
    EXPECT_EQ(qvNetBind(stranger, &documentation, sizeof documentation), QVNET_E_ADDRESS_NOT_AVAILABLE);
}

TEST(qvNet, ExchangeAndPeerCloseReadsZero)
{
    Pair pair(205);
    const char hello[] = "GIOP";
    EXPECT_EQ(qvNetSend(pair.client, hello, 4, 0), 4u);
    // An empty send is a success that puts nothing on the wire; the peer must not take it for the
    // end of the stream.
    EXPECT_EQ(qvNetSend(pair.client, hello, 0, 0), 0u);
    char got[8] = {};
    // A receive returns with what is there, 4 octets, and does not wait to fill all 8.
    EXPECT_EQ(qvNetRecv(pair.server, got, 8, 0), 4u);
    EXPECT_EQ(std::memcmp(got, hello, 4), 0);
    EXPECT_EQ(qvNetClose(&pair.client), QVOS_OK);
    EXPECT_EQ(qvNetRecv(pair.server, got, 8, 0), 0u);
}

TEST(qvNet, ARecvWithinTakesWhatArrivesAndWaitsNoLongerThanAsked)
{
    Pair pair(221);
    char got[8] = {};
    // A span of zero only looks and returns at once.
    EXPECT_EQ(qvNetRecvWithin(pair.server, got, 8, 0), QVNET_E_WAIT_TIMEOUT) << "nothing has arrived";
    EXPECT_EQ(qvNetRecvWithin(nullptr, got, 8, 100), QVNET_E_BAD_HANDLE);
    EXPECT_EQ(qvNetRecvWithin(pair.server, nullptr, 8, 100), QVNET_E_BAD_BUFFER);
    // The delay makes it likely that the receive is already waiting when the octets come.
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        qvNetSend(pair.client, "abc", 3, 0);
    });
    EXPECT_EQ(qvNetRecvWithin(pair.server, got, 8, 10000), 3u) << "a wait ends when the octets come";
    late.join();
    EXPECT_EQ(std::memcmp(got, "abc", 3), 0);

    // One receive fills the pieces in their order, each before the next.
    const qvNetPiece noPlace[] = {{got, 8}, {nullptr, 4}};
    // One piece without a place refuses the whole call, even though the first piece is good. The
    // array has just two entries, so a count above the maximum must be refused before the pieces
    // are walked.
    EXPECT_EQ(qvNetRecvPiecesWithin(pair.server, noPlace, 2, 100), QVNET_E_BAD_BUFFER);
    EXPECT_EQ(qvNetRecvPiecesWithin(pair.server, noPlace, 0, 100), QVNET_E_BAD_BUFFER);
    EXPECT_EQ(qvNetRecvPiecesWithin(pair.server, noPlace, kQvNetMostPieces + 1, 100), QVNET_E_BAD_BUFFER);
    ASSERT_EQ(qvNetSend(pair.client, "defghijk", 8, 0), 8u);
    // All eight octets should be in before the receive, because it returns with whatever it finds
    // and the check wants them from a single call.
    ASSERT_TRUE(qv::test::WaitReadable(static_cast<qv::test::TestSocket>(pair.server->socket), 5000));
    char middle[2] = {};
    char spill[8] = {};
    // There is room for 3 + 2 + 8 = 13 octets, so the 8 sent fill the first two pieces and leave 3
    // for the last.
    const qvNetPiece pieces[] = {{got, 3}, {middle, sizeof middle}, {spill, sizeof spill}};
    EXPECT_EQ(qvNetRecvPiecesWithin(pair.server, pieces, 3, 10000), 8u);
    EXPECT_EQ(std::memcmp(got, "def", 3), 0);
    EXPECT_EQ(std::memcmp(middle, "gh", 2), 0);
    EXPECT_EQ(std::memcmp(spill, "ijk", 3), 0);

    EXPECT_EQ(qvNetClose(&pair.client), QVOS_OK);
    // The end of the stream reads as 0, distinct from the time-out code, so a caller can tell a
    // closed peer from a silent one.
    EXPECT_EQ(qvNetRecvWithin(pair.server, got, 8, 10000), 0u) << "the peer closed";
}

TEST(qvNet, EveryRecvWithinKeepsItsOwnTimeWhateverCameBefore)
{
    // The socket's own time-out outlives a receive: a short wait after a long
    // one must not wait long, and a long one after a short one must not end
    // early.
    using Clock = std::chrono::steady_clock;
    // A system's timed wait may wake this much early (a timer tick).
    constexpr int64_t kTimerGrainMs = 20;
    Pair pair(222);
    char got[4] = {};
    // The order is the test: 100 after 2000 would run long on a stale time-out, 400 after 30 would
    // end early, and 390 after 400 catches a small change being skipped.
    for (const int64_t ms : {2000, 100, 30, 400, 390, 100}) {
        SCOPED_TRACE(ms);
        const auto start = Clock::now();
        EXPECT_EQ(qvNetRecvWithin(pair.server, got, 4, ms), QVNET_E_WAIT_TIMEOUT);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_GE(took, ms - kTimerGrainMs);
        // The slack of 1000 ms still tells the cases apart: 100 ms after 2000 ms must end before
        // 1100 ms.
        EXPECT_LT(took, ms + 1000);
    }
    // A receive that ran out took nothing with it: what comes next arrives whole.
    ASSERT_EQ(qvNetSend(pair.client, "wxyz", 4, 0), 4u);
    EXPECT_EQ(qvNetRecvWithin(pair.server, got, 4, 10000), 4u);
    EXPECT_EQ(std::memcmp(got, "wxyz", 4), 0);
}

TEST(qvNet, PeekLeavesTheOctetsAndWaitForAllTakesThem)
{
    Pair pair(206);
    ASSERT_EQ(qvNetSend(pair.client, "ab", 2, 0), 2u);
    char got[2] = {};
    EXPECT_EQ(qvNetRecv(pair.server, got, 2, 0x2 /* peek */), 2u);
    // Asks for exactly the two octets that the peek left; asking for more would block here.
    EXPECT_EQ(qvNetRecv(pair.server, got, 2, 0x8 /* wait for all */), 2u);
    EXPECT_EQ(std::memcmp(got, "ab", 2), 0);
    // Shows that the second receive, unlike the peek, removed the octets.
    EXPECT_FALSE(qv::test::WaitReadable(static_cast<qv::test::TestSocket>(pair.server->socket), 0));
}

TEST(qvNet, LingerOfZeroResetsAtCloseAndSendsNeverRaiseASignal)
{
    Pair pair(207);
    // Linger switched on with zero seconds makes the close abort the connection instead of ending
    // it in order.
    const qvNetLinger abort{1, 0};
    ASSERT_EQ(qvNetSetLinger(pair.client, &abort), QVOS_OK);
    ASSERT_EQ(qvNetClose(&pair.client), QVOS_OK);
    char got[4];
    // Wine's close sends the end of the stream just before the reset.
    const uint32_t received = qvNetRecv(pair.server, got, 4, 0);
    EXPECT_TRUE(received == QVNET_E_CONNECTION_RESET || received == 0) << std::hex << received;
    // After a plain close the first send would still go out. A broken-pipe
    // signal here would end the test binary.
    EXPECT_EQ(qvNetSend(pair.server, "late", 4, 0), QVNET_E_CONNECTION_RESET);
}

TEST(qvNet, CloseNullsTheHandleAndASecondCloseIsRefused)
{
    qvNetHandle* handle = loopback::Stream();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(qvNetClose(&handle), QVOS_OK);
    // The null is what makes a second close harmless: it is refused and cannot hit a socket that
    // has since reused the number.
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(qvNetClose(&handle), QVNET_E_BAD_HANDLE);
}

TEST(qvNet, LargeSendArrivesIntact)
{
    Pair pair(208);
    std::vector<uint8_t> sent(1 << 20);
    // i * 7 alone repeats every 256 octets; i / 251 shifts the pattern, so that a lost or repeated
    // block shows. Octet 0 is 0, while octet 256 is 1792 + 1, which is 1 after the cast.
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i * 7 + i / 251);
    uint32_t result = 0;
    // The send needs its own thread: a megabyte may not fit the socket buffers, and the call would
    // then block until somebody reads.
    std::thread sender([&] { result = qvNetSend(pair.client, sent.data(), static_cast<int32_t>(sent.size()), 0); });
    std::vector<uint8_t> got(sent.size());
    size_t have = 0;
    while (have < got.size()) {
        const uint32_t n = qvNetRecv(pair.server, got.data() + have, static_cast<int32_t>(got.size() - have), 0);
        // A failure code is a large number in the same type as a count, so it has to end the loop
        // before it is added to `have`.
        if (n == 0 || qvOSFailed(n)) break;
        have += n;
    }
    sender.join();
    EXPECT_EQ(result, sent.size());
    ASSERT_EQ(have, got.size());
    EXPECT_EQ(got, sent);
}

TEST(qvNet, SocketOfAnUnknownFamilyIsRefused)
{
    qvNetHandle* handle = nullptr;
    EXPECT_EQ(qvNetSocket(&handle, 12345, QVNET_SOCK_STREAM, 0), QVNET_E_FAMILY_NOT_SUPPORTED);
    EXPECT_EQ(handle, nullptr);
    // Family and type are both good here; it is the protocol that does not fit a stream socket.
    EXPECT_EQ(qvNetSocket(&handle, QVNET_AF_INET, QVNET_SOCK_STREAM, 17 /* UDP */), QVNET_E_PROTOCOL_NOT_SUPPORTED);
}

TEST(qvNetGetHostByName, DottedTextAndLocalNamesResolve)
{
    qvNetHostEnt host{};
    // The last argument is the longest address the caller accepts, in octets.
    ASSERT_EQ(qvNetGetHostByName("127.0.0.209", 0, &host, 4), QVOS_OK);
    EXPECT_EQ(host.addressType, QVNET_AF_INET);
    EXPECT_EQ(host.addressLength, 4);
    ASSERT_NE(host.addresses, nullptr);
    ASSERT_NE(host.addresses[0], nullptr);
    // Octets come in network order, and 0xD1 is 209.
    EXPECT_EQ(std::memcmp(host.addresses[0], "\x7F\x00\x00\xD1", 4), 0);
    // Having no aliases means a list that ends at once, not a null list.
    EXPECT_EQ(host.aliases[0], nullptr);
    ASSERT_EQ(qvNetGetHostByName("localhost", 0, &host, 4), QVOS_OK);
    EXPECT_EQ(static_cast<uint8_t>(host.addresses[0][0]), 127);
}

TEST(qvNetGetHostByName, FailuresLeaveTheResultAlone)
{
    qvNetHostEnt host{};
    // A length no look-up would give, so any write to the result shows.
    host.addressLength = -7;
    // Empty labels fail inside the resolver, without a network query.
    EXPECT_EQ(qvNetGetHostByName("bad..name", 0, &host, 4), QVOS_E_SYSTEM);
    EXPECT_EQ(host.addressLength, -7);
    EXPECT_EQ(qvNetGetHostByName("127.0.0.210", 0, &host, 3), QVOS_E_FAILED) << "address longer than allowed";
    EXPECT_EQ(host.addressLength, -7);
}

TEST(qvNetGetHostByName, EachThreadKeepsItsOwnResult)
{
    qvNetHostEnt mine{};
    ASSERT_EQ(qvNetGetHostByName("127.0.0.211", 0, &mine, 4), QVOS_OK);
    std::thread([] {
        qvNetHostEnt theirs{};
        EXPECT_EQ(qvNetGetHostByName("127.0.0.212", 0, &theirs, 4), QVOS_OK);
    }).join();
    // The record points at storage kept by the layer. Were it shared between threads, the other
    // look-up would have left 0xD4 (212) here instead of 0xD3 (211).
    EXPECT_EQ(std::memcmp(mine.addresses[0], "\x7F\x00\x00\xD3", 4), 0);
}

TEST(qvNetGetHostName, NameFitsOrIsRefused)
{
    char name[256] = {};
    ASSERT_EQ(qvNetGetHostName(name, sizeof name), QVOS_OK);
    EXPECT_GT(std::strlen(name), 0u);
    // One octet holds the terminator alone, so no name fits.
    char tiny[1] = {'x'};
    EXPECT_EQ(qvNetGetHostName(tiny, sizeof tiny), QVOS_E_NULL_POINTER) << "bad address: no room";
    EXPECT_EQ(qvNetGetHostName(name, 0), QVOS_E_NULL_POINTER);
}

TEST(wrappers_msvc, StartAndCleanUpAnswerZero)
{
    EXPECT_EQ(wrappers_msvc_startup(), 0);
    EXPECT_EQ(wrappers_msvc_cleanup(), 0);
}

}  // namespace
