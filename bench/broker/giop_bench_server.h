// The benchmarks' GIOP server: a forked process on a loopback port of its
// own that answers the benchmark operations on every connection, so that its
// work never counts in the measuring process's CPU time. It stops with the
// object that started it.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace giop_bench {

class Server {
public:
    // Listens on 127.0.0.1 at a port the system picks, then forks. Throws
    // std::runtime_error when the socket or the fork fails.
    Server();
    // Ends the server.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    uint16_t port() const { return port_; }

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

}  // namespace giop_bench
