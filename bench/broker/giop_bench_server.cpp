/*
 * Runs a small GIOP 1.0 server in a forked child, while the parent keeps just the port and the
 * process id. The child has one thread: it polls the listener and the open connections, and for
 * each ready connection a RequestReader parses one request, which the shared Replies object
 * answers before the next connection gets its turn. A request it cannot parse or does not know
 * closes that connection and leaves the others running.
 */
#include "bench/broker/giop_bench_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/broker/giop_bench_wire.h"

namespace giop_bench {

namespace {

// Longest key, operation or service context the server takes: the client's
// are a few octets.
constexpr uint32_t kLongestField = 4096;
constexpr size_t kReceiveChunk = 64 * 1024;

// Reads one connection's requests in CDR order, counting alignment from the
// start of each message.
class RequestReader {
public:
    explicit RequestReader(int fd) : fd_(fd) {}

    // The request id, operation and argument of the next Request; false at the
    // end of the connection or on anything the server does not speak.
    bool next(uint32_t* id, std::string* operation, uint32_t* argument)
    {
        at_ = 0;
        uint8_t header[8];
        uint32_t size = 0, contexts = 0, key = 0, length = 0, principal = 0;
        // The header must read GIOP, version 1.0, little-endian, type Request. The size is read to
        // get past it; the end of the message follows from parsing the fields.
        if (!take(header, 8) || std::memcmp(header, "GIOP\1\0\1\0", 8) != 0 || !ulong(&size)) return false;
        if (!ulong(&contexts) || contexts != 0 || !ulong(id)) return false;
        uint8_t expected = 0;
        if (!take(&expected, 1) || !ulong(&key) || key > kLongestField || !skip(key)) return false;
        if (!ulong(&length) || length > kLongestField) return false;
        operation->resize(length);
        if (!take(operation->data(), length)) return false;
        if (!ulong(&principal) || principal > kLongestField || !skip(principal)) return false;
        return ulong(argument);
    }

private:
    bool fill()
    {
        // Called only when the buffer is empty, so it restarts at the front and recv has the whole
        // buffer to fill.
        if (head_ == tail_) head_ = tail_ = 0;
        const ssize_t n = recv(fd_, buffer_ + tail_, sizeof buffer_ - tail_, 0);
        if (n <= 0) return false;
        tail_ += static_cast<size_t>(n);
        return true;
    }
    // Copies n octets, across as many recv calls as they need. A null `to` drops them but still
    // counts them in at_, which keeps later alignment right.
    bool take(void* to, size_t n)
    {
        auto* out = static_cast<uint8_t*>(to);
        while (n > 0) {
            if (head_ == tail_ && !fill()) return false;
            const size_t step = std::min(n, tail_ - head_);
            if (out != nullptr) {
                std::memcpy(out, buffer_ + head_, step);
                out += step;
            }
            head_ += step;
            at_ += step;
            n -= step;
        }
        return true;
    }
    bool skip(size_t n) { return take(nullptr, n); }
    // Skips the padding first: at offset 21, just after the response flag, that is (4 - 1) % 4 = 3
    // octets; at offset 20 it is none.
    bool ulong(uint32_t* v) { return skip((4 - at_ % 4) % 4) && take(v, 4); }

    int fd_;
    uint8_t buffer_[kReceiveChunk];
    size_t head_ = 0, tail_ = 0, at_ = 0;
};

// A large reply may leave in several parts. MSG_NOSIGNAL makes a vanished client a plain failure
// instead of a SIGPIPE that would end the server for every connection.
bool sendAll(int fd, const uint8_t* data, size_t n)
{
    while (n > 0) {
        const ssize_t sent = send(fd, data, n, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}

void putULong(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

// The largest reply, laid out once; each reply only patches its header in.
class Replies {
public:
    Replies() : octets_(kReplyPrefix + 4 + kLargestReply)
    {
        std::memcpy(octets_.data(), "GIOP\1\0\1\1", 8);
        for (uint32_t i = 0; i < kLargestReply; ++i) octets_[kReplyPrefix + 4 + i] = replyOctet(i);
    }

    // Reads one request from `reader` and answers it; false when the
    // connection ended or spoke something else.
    bool answer(RequestReader& reader, int fd)
    {
        uint32_t id = 0, argument = 0;
        std::string operation;
        if (!reader.next(&id, &operation, &argument)) return false;
        // Ping answers this sum, which wraps to 0 for the largest argument; for octets the same
        // field carries the sequence length instead.
        uint32_t result = argument + 1;
        size_t octets = 0;
        if (operation == kOctetsOperation) {
            if (argument > kLargestReply) return false;
            result = argument;
            octets = argument;
        } else if (operation != kPingOperation) {
            return false;
        }
        const size_t size = kReplyPrefix + 4 + octets;
        // The GIOP size leaves out the 12 octets of the message header: a ping reply of 28 octets
        // announces 16.
        putULong(&octets_[8], static_cast<uint32_t>(size - 12));
        putULong(&octets_[12], 0);
        putULong(&octets_[16], id);
        // Reply status 0 means no exception.
        putULong(&octets_[20], 0);
        putULong(&octets_[24], result);
        return sendAll(fd, octets_.data(), size);
    }

private:
    std::vector<uint8_t> octets_;
};

// One process answers every connection, so that the broker and the plain
// client meet the same server, on whichever core it runs.
[[noreturn]] void run(int listener)
{
    Replies replies;
    std::vector<pollfd> watched{{listener, POLLIN, 0}};
    std::vector<std::unique_ptr<RequestReader>> readers;  // of watched[1...]
    for (;;) {
        if (poll(watched.data(), watched.size(), -1) < 0) continue;
        if (watched[0].revents & POLLIN) {
            const int fd = accept(listener, nullptr, nullptr);
            if (fd >= 0) {
                const int on = 1;
                // Without this, Nagle's algorithm could hold back small replies and distort the
                // round-trip times.
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                watched.push_back({fd, POLLIN, 0});
                readers.push_back(std::make_unique<RequestReader>(fd));
            }
        }
        // Going from the back, an erase moves only entries already visited. Index 0, the listener,
        // is left out, and a connection accepted just now still has revents 0 and waits for the
        // next poll.
        for (size_t i = watched.size(); i-- > 1;) {
            if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (replies.answer(*readers[i - 1], watched[i].fd)) continue;
            close(watched[i].fd);
            // Both erases belong together, since readers[i - 1] must stay the reader of
            // watched[i].
            watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i));
            readers.erase(readers.begin() + static_cast<std::ptrdiff_t>(i - 1));
        }
    }
}

}  // namespace

Server::Server()
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) throw std::runtime_error("bench server: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener);
        throw std::runtime_error("bench server: cannot listen");
    }
    // The port was left 0 for the system to choose; it is read back before the fork so that the
    // parent knows it.
    port_ = ntohs(address.sin_port);
    // The socket already listens here, so a client may connect as soon as the constructor returns,
    // even before the child polls.
    pid_ = fork();
    if (pid_ < 0) {
        close(listener);
        throw std::runtime_error("bench server: cannot fork");
    }
    if (pid_ == 0) {
        // Ends the child with its parent even when the destructor never runs.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        run(listener);
    }
    close(listener);
}

Server::~Server()
{
    // The server loop has no exit of its own, so it is killed; waitpid then reaps it and leaves no
    // zombie.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

}  // namespace giop_bench
