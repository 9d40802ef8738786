#include "bench/broker/giop_bench_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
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
        if (head_ == tail_) head_ = tail_ = 0;
        const ssize_t n = recv(fd_, buffer_ + tail_, sizeof buffer_ - tail_, 0);
        if (n <= 0) return false;
        tail_ += static_cast<size_t>(n);
        return true;
    }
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
    bool ulong(uint32_t* v) { return skip((4 - at_ % 4) % 4) && take(v, 4); }

    int fd_;
    uint8_t buffer_[kReceiveChunk];
    size_t head_ = 0, tail_ = 0, at_ = 0;
};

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

// Answers one connection until it closes. The largest reply is laid out once;
// each reply only patches its header into it.
void serve(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::vector<uint8_t> reply(kReplyPrefix + 4 + kLargestReply);
    std::memcpy(reply.data(), "GIOP\1\0\1\1", 8);
    for (uint32_t i = 0; i < kLargestReply; ++i) reply[kReplyPrefix + 4 + i] = replyOctet(i);
    RequestReader reader(fd);
    uint32_t id = 0, argument = 0;
    std::string operation;
    while (reader.next(&id, &operation, &argument)) {
        uint32_t result = argument + 1;
        size_t octets = 0;
        if (operation == kOctetsOperation) {
            if (argument > kLargestReply) return;
            result = argument;
            octets = argument;
        } else if (operation != kPingOperation) {
            return;
        }
        const size_t size = kReplyPrefix + 4 + octets;
        putULong(&reply[8], static_cast<uint32_t>(size - 12));
        putULong(&reply[12], 0);
        putULong(&reply[16], id);
        putULong(&reply[20], 0);
        putULong(&reply[24], result);
        if (!sendAll(fd, reply.data(), size)) return;
    }
}

[[noreturn]] void run(int listener)
{
    // Handlers are reaped by the system and go when the server goes.
    signal(SIGCHLD, SIG_IGN);
    for (;;) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        const pid_t handler = fork();
        if (handler == 0) {
            close(listener);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            serve(fd);
            _exit(0);
        }
        close(fd);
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
    port_ = ntohs(address.sin_port);
    pid_ = fork();
    if (pid_ < 0) {
        close(listener);
        throw std::runtime_error("bench server: cannot fork");
    }
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        run(listener);
    }
    close(listener);
}

Server::~Server()
{
    // The handlers die with the server (their parent-death signal).
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

}  // namespace giop_bench
