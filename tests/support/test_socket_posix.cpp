// The tests' raw sockets over POSIX: descriptors closed on exec, sends that
// never raise SIGPIPE.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/support/test_socket.h"

namespace qv::test {
namespace {

// Zeroed first, then filled with the port in network byte order: 9500 is 0x251C and is stored as
// the octets 25 1C.
sockaddr_in InetAddress(const std::string& address, uint16_t port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    return at;
}

// Shared by the TCP and Unix-domain connects, which differ only in family and address structure.
// Blocks until the connect is decided, and writes *error only on failure.
TestSocket ConnectTo(int family, const sockaddr* at, socklen_t length, int* error) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, at, length) == 0) return fd;
    *error = errno;
    // Closing comes after errno has been copied, since close may set errno itself. The check
    // covers a failed socket call, which leaves nothing to close.
    if (fd >= 0) ::close(fd);
    return kNoTestSocket;
}

}  // namespace

TestSocket ConnectTcp(const std::string& address, uint16_t port, int* error) {
    const sockaddr_in at = InetAddress(address, port);
    return ConnectTo(AF_INET, reinterpret_cast<const sockaddr*>(&at), sizeof at, error);
}

TestSocket ConnectUnix(const std::string& path, int* error) {
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    // Copying at most one octet less than the zeroed array leaves a terminating null in place.
    std::strncpy(at.sun_path, path.c_str(), sizeof at.sun_path - 1);
    return ConnectTo(AF_UNIX, reinterpret_cast<const sockaddr*>(&at), sizeof at, error);
}

// With port 0 the real port is known only after bind, so LocalEnd reads it back from the socket.
// *bound is written only on success.
TestSocket ListenTcp(const std::string& address, uint16_t port, int backlog, uint16_t* bound) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return kNoTestSocket;
    // Must be set before bind to have effect: it lets a port be bound again while old connections
    // on it are still in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in at = InetAddress(address, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        return kNoTestSocket;
    }
    *bound = LocalEnd(fd).second;
    return fd;
}

TestSocket StartConnect(const std::string& address, uint16_t port) {
    // Non-blocking from its creation, so connect returns at once, normally with EINPROGRESS. Its
    // result is not passed on: a returned descriptor says nothing about whether the connection
    // succeeded.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return kNoTestSocket;
    const sockaddr_in at = InetAddress(address, port);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
    return fd;
}

void CloseTestSocket(TestSocket socket) {
    if (socket != kNoTestSocket) ::close(static_cast<int>(socket));
}

bool SendAll(TestSocket socket, const void* data, std::size_t size) {
    const auto* octets = static_cast<const char*>(data);
    std::size_t sent = 0;
    while (sent < size) {
        // send may take only part of the data. If 4 of 10 octets go out, the next round sends 6
        // from offset 4. MSG_NOSIGNAL turns a broken pipe into an error return.
        const ssize_t n = ::send(static_cast<int>(socket), octets + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool WaitReadable(TestSocket socket, int milliseconds) {
    pollfd ready{static_cast<int>(socket), POLLIN, 0};
    // Hang-up and error conditions also count as ready, even though only POLLIN is asked for; a
    // time-out gives 0 and a failed poll -1, both false.
    return ::poll(&ready, 1, milliseconds) == 1;
}

long ReceiveSome(TestSocket socket, void* into, std::size_t size) {
    return ::recv(static_cast<int>(socket), into, size, 0);
}

void LimitReceives(TestSocket socket, int seconds) {
    // Once the limit passes, recv fails and ReceiveSome returns a negative count. Zero seconds
    // means no limit.
    const timeval limit{.tv_sec = seconds, .tv_usec = 0};
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

std::pair<std::string, uint16_t> LocalEnd(TestSocket socket) {
    sockaddr_in mine{};
    socklen_t length = sizeof mine;
    ::getsockname(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&mine), &length);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &mine.sin_addr, text, sizeof text);
    return {text, ntohs(mine.sin_port)};
}

}  // namespace qv::test
