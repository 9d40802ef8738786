// The emulator as the end-to-end tests meet it: started on an address of its
// own, reached with raw sockets and octets laid out by hand.
#include "tests/support/emulator_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <gtest/gtest.h>

#include "tests/support/loopback_address.h"
#include "tests/support/raw_wire.h"

namespace qv::test {
namespace {

// These tests start a real emulator on a locked loopback address, talk to it over TCP or its Unix
// socket, and compare the replies and its trace with fixed octets. FetchRootTcp, which several of
// them share, sends the root request, reads a four-octet length and then that many octets of
// reference text, and gives nullopt as soon as a step fails. Each test declares its
// LoopbackAddress before the emulator, so the process is gone before the address is unlocked.
std::optional<std::string> FetchRootTcp(const EmulatorProcess& emu) {
    RawSocket s = RawSocket::Tcp(emu.address(), emu.rootPort());
    if (!s.connected() || !s.Send(RootRequest())) return std::nullopt;
    auto length = s.Receive(4);
    if (!length) return std::nullopt;
    uint32_t n = uint32_t{(*length)[0]} << 24 | uint32_t{(*length)[1]} << 16 |
                 uint32_t{(*length)[2]} << 8 | (*length)[3];  // big-endian whatever the request
    auto text = s.Receive(n);
    if (!text) return std::nullopt;
    return std::string(text->begin(), text->end());
}

// Matches a whole line against the trace as it stands now, without waiting for later events.
bool Traced(const EmulatorProcess& emu, const std::string& line) {
    auto lines = emu.traceLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(EmulatorProcessTest, RootReferenceOverTcpNamesTheServicePort) {
    LoopbackAddress address;
    EmulatorProcess emu({.address = address.text()});
    EXPECT_EQ(emu.rootPort(), 9500);
    auto text = FetchRootTcp(emu);
    ASSERT_TRUE(text);
    auto target = ReadIiopReference(*text);
    ASSERT_TRUE(target) << *text;
    EXPECT_EQ(target->host, emu.address());
    EXPECT_EQ(target->port, emu.servicePort());
    // The traced octets are the request's own: 47494f50 is "GIOP" in hex.
    EXPECT_TRUE(Traced(emu, "root-request tcp 47494f500100010700000000"));
}

TEST(EmulatorProcessTest, IsAOverRawGiop) {
    LoopbackAddress address;
    EmulatorProcess emu({.address = address.text()});
    auto target = ReadIiopReference(FetchRootTcp(emu).value_or(""));
    ASSERT_TRUE(target);
    RawSocket s = RawSocket::Tcp(target->host, target->port);
    ASSERT_TRUE(s.connected());
    struct Case { const char* id; uint8_t answer; };
    const Case cases[] = {{"IDL:EmulatorProbe:1.0", 1}, {"IDL:Scan2:1.0", 0}};
    // The ids run 7, 8, so a reply to the wrong request fails the comparison; they must stay below
    // 256, as `expected` holds the id in one octet.
    uint32_t requestId = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(s.Send(IsARequest(requestId, target->key, c.id)));
        // header with the exact size 13, no service contexts, the id, NO_EXCEPTION, the boolean
        const Octets expected = {'G', 'I', 'O', 'P', 1, 0, 1, 1, 13, 0, 0, 0,
                                 0, 0, 0, 0, static_cast<uint8_t>(requestId), 0, 0, 0,
                                 0, 0, 0, 0, c.answer};
        // The size 13 is three four-octet fields plus the one-octet boolean; with the 12-octet
        // header that makes 25 octets. The low octet comes first because byteOrder is left at
        // "little".
        EXPECT_EQ(s.Receive(expected.size()), expected);
        ++requestId;
    }
    EXPECT_TRUE(Traced(emu, "request tcp _is_a 7 1"));
}

// Both emulators ask for root port 9500, so they can run together only because the second
// allocator skips the address that `a` has locked.
TEST(EmulatorProcessTest, ParallelEmulatorsEachOnTheirOwnAddress) {
    LoopbackAddress a, b;
    EmulatorProcess first({.address = a.text()});
    EmulatorProcess second({.address = b.text()});
    EXPECT_TRUE(FetchRootTcp(first));
    EXPECT_TRUE(FetchRootTcp(second));
}

TEST(EmulatorProcessTest, FaultsReachTheEmulator) {
    LoopbackAddress address;
    EmulatorProcess emu({.address = address.text(), .faults = {"refuse-root"}});
    // The constructor has already seen the readiness line, so a refusal here comes from the fault
    // and not from an emulator that failed to start.
    RawSocket s = RawSocket::Tcp(emu.address(), 9500);
    EXPECT_FALSE(s.connected());
    EXPECT_EQ(s.error(), ECONNREFUSED);
}

TEST(EmulatorProcessTest, UsbChannelAnswersTheTimeOutRequestAndTheRootExchange) {
    LoopbackAddress address;
    EmulatorProcess emu({.address = address.text(), .usb = true});
    ASSERT_FALSE(emu.usbPath().empty());
    RawSocket s = RawSocket::Unix(emu.usbPath());
    ASSERT_TRUE(s.connected());
    // the time-out request: code 0x8000202C, then {210, 210, 0} as the host writes them
    const Octets control = {0x80, 0x00, 0x20, 0x2C, 210, 0, 0, 0, 210, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(s.Send(Frame(2, control)));
    // One octet of frame kind, a big-endian length of 4, then four octets of payload: nine in all.
    EXPECT_EQ(s.Receive(9), (Octets{3, 0, 0, 0, 4, 0, 0, 0, 0}));  // STATUS, success
    ASSERT_TRUE(s.Send(Frame(1, RootRequest())));
    EXPECT_EQ(s.Receive(5), (Octets{1, 0, 0, 0, 4}));  // the length as one transfer
    auto length = s.Receive(4);
    ASSERT_TRUE(length);
    // Takes the low two octets of the big-endian length, enough for a reference shorter than 65536
    // octets.
    uint32_t n = uint32_t{(*length)[2]} << 8 | (*length)[3];
    // The text comes in a frame of its own, so its five-octet header is read before the n octets.
    auto head = s.Receive(5);
    ASSERT_TRUE(head);
    EXPECT_EQ((*head)[0], 1);
    auto text = s.Receive(n);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text->begin(), text->begin() + 4), "IOR:");
    // 210 is d2 in hex: the code is traced high octet first, the three values as they were sent.
    EXPECT_TRUE(Traced(emu, "usb-control 8000202c d2000000d200000000000000"));
}

TEST(EmulatorProcessTest, DestructionReapsTheProcessAndFreesThePort) {
    LoopbackAddress address;
    pid_t pid;
    std::string usbPath;
    {
        EmulatorProcess emu({.address = address.text(), .usb = true});
        pid = emu.pid();
        usbPath = emu.usbPath();
    }
    // Signal 0 only asks whether the process exists. An unreaped child would still be found, so
    // ESRCH shows that it was waited for as well as ended.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(RawSocket::Tcp(address.text(), 9500).error(), ECONNREFUSED);
    // ENOENT rather than a refusal shows that the socket file went with the emulator's folder.
    EXPECT_EQ(RawSocket::Unix(usbPath).error(), ENOENT);
}

TEST(EmulatorProcessTest, AnAddressTakenBeforeTheBindIsTradedForTheNextFreeOne) {
    LoopbackAddress address;
    // Another program listens on the root port after the allocator looked.
    int squatter = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in taken{};
    taken.sin_family = AF_INET;
    taken.sin_port = htons(9500);
    ::inet_pton(AF_INET, address.text().c_str(), &taken.sin_addr);
    ASSERT_EQ(::bind(squatter, reinterpret_cast<sockaddr*>(&taken), sizeof taken), 0);
    ASSERT_EQ(::listen(squatter, 1), 0);
    {
        EmulatorProcess emu({.address = address.text()});
        EXPECT_NE(emu.address(), address.text());
        auto text = FetchRootTcp(emu);
        ASSERT_TRUE(text);
        EXPECT_EQ(ReadIiopReference(*text).value_or(IiopTarget{}).host, emu.address());
    }
    ::close(squatter);
}

TEST(EmulatorProcessTest, StartFailureIsReported) {
    // 192.0.2.1 is no local address: the emulator cannot listen and exits
    EXPECT_THROW(EmulatorProcess({.address = "192.0.2.1"}), std::runtime_error);
}

}  // namespace
}  // namespace qv::test
