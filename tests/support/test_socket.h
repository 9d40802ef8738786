// Raw sockets of the tests, written without the broker's layer so that a test
// can play the far end of a connection or go behind the layer's back. The
// calls are each system's own (test_socket_posix.cpp, test_socket_windows.cpp);
// every wait is bounded by the caller.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace qv::test {

// A descriptor, or on Windows a SOCKET; kNoTestSocket for none.
using TestSocket = std::intptr_t;
inline constexpr TestSocket kNoTestSocket = -1;

// An IPv4 address (127.0.0.1 is 0x7F000001) in network byte order, as the
// sockets hold it.
constexpr uint32_t NetworkAddress(uint32_t host) {
    if constexpr (std::endian::native == std::endian::big) return host;
    return (host >> 24) | (host >> 8 & 0xFF00u) | (host << 8 & 0xFF0000u) | (host << 24);
}

// A TCP connection to address:port (dotted text), or kNoTestSocket with the
// system's error code (errno, or the Winsock number) in *error.
TestSocket ConnectTcp(const std::string& address, uint16_t port, int* error);

// A Unix-domain stream connection to `path`, for the still-image channel's
// tests; on Windows always kNoTestSocket (address family not supported).
TestSocket ConnectUnix(const std::string& path, int* error);

// A TCP listener on address:port (0: one the system picks) with `backlog`;
// its port in *bound. kNoTestSocket when it cannot be made.
TestSocket ListenTcp(const std::string& address, uint16_t port, int backlog, uint16_t* bound);

// A non-blocking connect to address:port, started and left to the system.
TestSocket StartConnect(const std::string& address, uint16_t port);

void CloseTestSocket(TestSocket socket);

// Sends every octet; false when the connection fails first. Never raises a
// broken-pipe signal.
bool SendAll(TestSocket socket, const void* data, std::size_t size);

// True when a receive would not block (octets, or the peer's close) within
// `milliseconds`.
bool WaitReadable(TestSocket socket, int milliseconds);

// One receive: the count, 0 when the peer closed, negative on error.
long ReceiveSome(TestSocket socket, void* into, std::size_t size);

// Makes a blocked receive on `socket` give up after `seconds`.
void LimitReceives(TestSocket socket, int seconds);

// The local address (dotted text) and port of a bound or connected socket.
std::pair<std::string, uint16_t> LocalEnd(TestSocket socket);

}  // namespace qv::test
