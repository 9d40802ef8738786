// The reference the broker is measured against: the same Request octets sent
// with one send, the whole Reply taken with a plain recv loop into a buffer
// made once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace giop_bench {

class PlainClient {
public:
    // Connects to 127.0.0.1:port; throws std::runtime_error when it cannot.
    explicit PlainClient(uint16_t port);
    ~PlainClient();
    PlainClient(const PlainClient&) = delete;
    PlainClient& operator=(const PlainClient&) = delete;

    // Sends one Request and receives its Reply; the Reply's result ulong, or
    // nothing when the exchange failed. The reply's octets stay in reply().
    bool call(const std::string& operation, uint32_t argument, uint32_t* result);
    const uint8_t* reply() const { return buffer_.data(); }

private:
    int fd_ = -1;
    uint32_t nextId_ = 0;
    std::vector<uint8_t> buffer_;
};

}  // namespace giop_bench
