// A listener that never answers a connect: its accept queue is kept full, so
// the system drops every further connect request to it, as a host that
// drops them would. The connect then waits for nothing but its own bound.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "platform/timeout_scale.h"
#include "tests/support/test_environment.h"
#include "tests/support/test_socket.h"

namespace loopback {

class UnansweredListener {
public:
    // On `host` (dotted text) and `port`, 0 for one the system picks.
    explicit UnansweredListener(const std::string& host = "127.0.0.1", uint16_t port = 0)
        : listener_(qv::test::ListenTcp(host, port, 0, &port_))
    {
        EXPECT_NE(listener_, qv::test::kNoTestSocket);
        // Queued connections that are never accepted fill the queue.
        for (qv::test::TestSocket& filler : fillers_) filler = qv::test::StartConnect(host, port_);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~UnansweredListener()
    {
        for (qv::test::TestSocket filler : fillers_) qv::test::CloseTestSocket(filler);
        qv::test::CloseTestSocket(listener_);
    }
    UnansweredListener(const UnansweredListener&) = delete;
    UnansweredListener& operator=(const UnansweredListener&) = delete;

    uint16_t port() const { return port_; }

private:
    uint16_t port_ = 0;
    qv::test::TestSocket listener_;
    qv::test::TestSocket fillers_[2] = {qv::test::kNoTestSocket, qv::test::kNoTestSocket};
};

// Sets the process's time-out scale for the test's life.
class ScopedTimeoutScale {
public:
    explicit ScopedTimeoutScale(const char* scale) : old_(TestEnvironment(kTimeoutScaleVariable))
    {
        SetTestEnvironment(kTimeoutScaleVariable, scale);
    }
    ~ScopedTimeoutScale() { SetTestEnvironment(kTimeoutScaleVariable, old_); }
    ScopedTimeoutScale(const ScopedTimeoutScale&) = delete;
    ScopedTimeoutScale& operator=(const ScopedTimeoutScale&) = delete;

private:
    std::optional<std::string> old_;
};

}  // namespace loopback
