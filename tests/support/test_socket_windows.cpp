// The tests' raw sockets over Winsock: the socket library is started once for
// the process, time-outs are DWORD milliseconds, and a send raises no signal.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "tests/support/test_socket.h"

namespace qv::test {
namespace {

// Ties the library's start and clean-up to the lifetime of one object; each WSACleanup takes back
// one successful WSAStartup.
struct SocketLibrary {
    SocketLibrary() {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~SocketLibrary() { WSACleanup(); }
};

// Started as the program loads, for the tests' own sockets and for the
// broker's layer alike (the library counts its starts).
const SocketLibrary kLibrary;

// Blocking, as Winsock creates sockets; StartConnect switches its own to non-blocking. Callers
// check for INVALID_SOCKET.
SOCKET NewStream() {
    return ::socket(AF_INET, SOCK_STREAM, 0);
}

// TestSocket is a signed integer as wide as a pointer, so a SOCKET survives the cast both ways.
// INVALID_SOCKET has all bits set and corresponds to kNoTestSocket, -1.
SOCKET Native(TestSocket socket) { return static_cast<SOCKET>(socket); }

sockaddr_in InetAddress(const std::string& address, uint16_t port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    // inet_addr already returns network byte order, so only the port needs converting.
    at.sin_addr.s_addr = inet_addr(address.c_str());
    return at;
}

}  // namespace

// A failed socket call skips the connect, so *error then holds the reason the socket could not be
// made. On success *error is left untouched.
TestSocket ConnectTcp(const std::string& address, uint16_t port, int* error) {
    const SOCKET s = NewStream();
    const sockaddr_in at = InetAddress(address, port);
    if (s != INVALID_SOCKET && ::connect(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0)
        return static_cast<TestSocket>(s);
    *error = WSAGetLastError();
    // Comes after WSAGetLastError, because closesocket may replace the thread's last error.
    if (s != INVALID_SOCKET) closesocket(s);
    return kNoTestSocket;
}

// The still-image channel has no device under Windows.
TestSocket ConnectUnix(const std::string&, int* error) {
    *error = WSAEAFNOSUPPORT;
    return kNoTestSocket;
}

TestSocket ListenTcp(const std::string& address, uint16_t port, int backlog, uint16_t* bound) {
    const SOCKET s = NewStream();
    if (s == INVALID_SOCKET) return kNoTestSocket;
    const sockaddr_in at = InetAddress(address, port);
    // Unlike the POSIX form, this sets no SO_REUSEADDR: under Winsock that option would let a
    // socket bind a port another one is already using.
    if (::bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || ::listen(s, backlog) != 0) {
        closesocket(s);
        return kNoTestSocket;
    }
    *bound = LocalEnd(static_cast<TestSocket>(s)).second;
    return static_cast<TestSocket>(s);
}

TestSocket StartConnect(const std::string& address, uint16_t port) {
    const SOCKET s = NewStream();
    if (s == INVALID_SOCKET) return kNoTestSocket;
    // A non-zero value turns non-blocking mode on. This has to precede connect, which would
    // otherwise wait for the outcome; now it normally returns at once with WSAEWOULDBLOCK, and the
    // result is not passed on.
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    const sockaddr_in at = InetAddress(address, port);
    ::connect(s, reinterpret_cast<const sockaddr*>(&at), sizeof at);
    return static_cast<TestSocket>(s);
}

void CloseTestSocket(TestSocket socket) {
    if (socket != kNoTestSocket) closesocket(Native(socket));
}

bool SendAll(TestSocket socket, const void* data, std::size_t size) {
    const auto* octets = static_cast<const char*>(data);
    std::size_t sent = 0;
    while (sent < size) {
        // Winsock takes the length as an int and reports failure as SOCKET_ERROR, which is -1. A
        // partial send advances the offset and the loop sends the rest.
        const int n = ::send(Native(socket), octets + sent, static_cast<int>(size - sent), 0);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool WaitReadable(TestSocket socket, int milliseconds) {
    WSAPOLLFD ready{Native(socket), POLLRDNORM, 0};
    // A peer's close is reported as a hang-up and also makes the count 1; a time-out gives 0 and
    // an error -1.
    return WSAPoll(&ready, 1, milliseconds) == 1;
}

// Once a limit set by LimitReceives passes, recv returns SOCKET_ERROR, so the caller sees a
// negative count, distinct from the 0 of a closed peer.
long ReceiveSome(TestSocket socket, void* into, std::size_t size) {
    return ::recv(Native(socket), static_cast<char*>(into), static_cast<int>(size), 0);
}

void LimitReceives(TestSocket socket, int seconds) {
    // SO_RCVTIMEO is a DWORD of milliseconds here, not a timeval: 2 seconds become 2000. Zero
    // means no limit.
    const DWORD limit = static_cast<DWORD>(seconds) * 1000;
    ::setsockopt(Native(socket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
}

std::pair<std::string, uint16_t> LocalEnd(TestSocket socket) {
    sockaddr_in mine{};
    int length = sizeof mine;
    ::getsockname(Native(socket), reinterpret_cast<sockaddr*>(&mine), &length);
    // inet_ntoa returns a buffer that Winsock owns and reuses on the thread's next call; building
    // the pair copies the text into a string before that can happen.
    return {inet_ntoa(mine.sin_addr), ntohs(mine.sin_port)};
}

}  // namespace qv::test
