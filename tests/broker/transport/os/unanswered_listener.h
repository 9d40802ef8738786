// A listener that never answers a connect: its accept queue is kept full, so
// the system drops every further connect request to it, as a host that
// drops them would. The connect then waits for nothing but its own bound.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/timeout_scale.h"

namespace loopback {

class UnansweredListener {
public:
    // On `host` (dotted text) and `port`, 0 for one the system picks.
    explicit UnansweredListener(const std::string& host = "127.0.0.1", uint16_t port = 0)
    {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = inet_addr(host.c_str());
        const int on = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        EXPECT_EQ(listen(listener_, 0), 0);
        socklen_t length = sizeof at;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length);
        port_ = ntohs(at.sin_port);
        // Queued connections that are never accepted fill the queue.
        for (int& fd : fillers_) {
            fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~UnansweredListener()
    {
        for (int fd : fillers_) close(fd);
        close(listener_);
    }
    UnansweredListener(const UnansweredListener&) = delete;
    UnansweredListener& operator=(const UnansweredListener&) = delete;

    uint16_t port() const { return port_; }

private:
    int listener_ = socket(AF_INET, SOCK_STREAM, 0);
    int fillers_[2] = {-1, -1};
    uint16_t port_ = 0;
};

// Sets the process's time-out scale for the test's life.
class ScopedTimeoutScale {
public:
    explicit ScopedTimeoutScale(const char* scale)
    {
        if (const char* old = getenv(kTimeoutScaleVariable)) old_ = old;
        setenv(kTimeoutScaleVariable, scale, 1);
    }
    ~ScopedTimeoutScale() { old_.empty() ? unsetenv(kTimeoutScaleVariable) : setenv(kTimeoutScaleVariable, old_.c_str(), 1); }
    ScopedTimeoutScale(const ScopedTimeoutScale&) = delete;
    ScopedTimeoutScale& operator=(const ScopedTimeoutScale&) = delete;

private:
    std::string old_;
};

}  // namespace loopback
