/*
 * Makes blocking calls over a single TCP connection, one at a time: each call sends a Request and
 * waits for its whole Reply before returning. Replies overwrite each other in buffer_, which holds
 * the largest one the server sends.
 */
#include "bench/broker/plain_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "bench/broker/giop_bench_wire.h"

namespace giop_bench {

PlainClient::PlainClient(uint16_t port) : buffer_(kReplyPrefix + 4 + kLargestReply)
{
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("plain client: cannot connect");
    // The buffer is touched once here, so that no reply pays for its pages.
    std::memset(buffer_.data(), 0, buffer_.size());
}

PlainClient::~PlainClient()
{
    if (fd_ >= 0) close(fd_);
}

bool PlainClient::call(const std::string& operation, uint32_t argument, uint32_t* result)
{
    const Octets message = request(nextId_++, operation, argument);
    // A partial send is treated as a failure, not continued.
    if (send(fd_, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size())) return false;
    // Only the 12 header octets are wanted at first; once they are in, their size field sets the
    // real goal. For a ping, size 16 makes it 28.
    size_t got = 0, want = 12;
    while (got < want) {
        const ssize_t n = recv(fd_, buffer_.data() + got, buffer_.size() - got, 0);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
        if (want == 12 && got >= 12) {
            uint32_t size = 0;
            std::memcpy(&size, &buffer_[8], 4);
            if (size > buffer_.size() - 12) return false;
            want = 12 + size;
        }
    }
    // A shorter Reply has no room for the result.
    if (got < kReplyPrefix + 4) return false;
    std::memcpy(result, &buffer_[kReplyPrefix], 4);
    return true;
}

}  // namespace giop_bench
