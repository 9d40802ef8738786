// Raw-socket exchanges with the emulator for the support tests, with
// every octet laid out here by hand (no broker code), and every wait bounded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_socket.h"

namespace qv::test {

using Octets = std::vector<uint8_t>;

// A connected socket closed on destruction; receives time out.
class RawSocket {
public:
    // TCP to address:port, or (Linux only) the Unix-domain socket at path;
    // unconnected with the system's error code in error() on failure.
    static RawSocket Tcp(const std::string& address, uint16_t port);
    static RawSocket Unix(const std::string& path);
    ~RawSocket();
    RawSocket(RawSocket&& other) noexcept;
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool connected() const { return socket_ != kNoTestSocket; }
    int error() const { return error_; }
    bool Send(const Octets& data);
    // Exactly n octets, or nullopt on close, error or a 5-second silence.
    std::optional<Octets> Receive(std::size_t n);

private:
    RawSocket(TestSocket socket, int error) : socket_(socket), error_(error) {}
    TestSocket socket_;
    int error_;
};

// The 12 octets of the get-object-reference request (type 7, size 0).
Octets RootRequest();

// The TCP end point and key of a stringified reference's first profile,
// read from its hexadecimal by hand; nullopt when it is no IIOP reference.
struct IiopTarget {
    std::string typeId;
    std::string host;
    uint16_t port = 0;
    Octets key;
};
std::optional<IiopTarget> ReadIiopReference(const std::string& text);

// A little-endian, streamed GIOP Request for "_is_a" with one string argument.
Octets IsARequest(uint32_t requestId, const Octets& key, const std::string& repositoryId);

// One still-image channel frame: kind, 4-octet big-endian length, payload.
Octets Frame(uint8_t kind, const Octets& payload);

}  // namespace qv::test
