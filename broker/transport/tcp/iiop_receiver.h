// The receiving side of one TCP connection: octets received past what a read
// asked for wait here for the next read, whichever message they belong to,
// and every receive waits within the connection's silence bound.
// One thread at a time reads a connection (the client's receive lock, or the
// server's loop); the receiver's own lock keeps its buffer whole even when two
// clients on one connection read at once, one whole read after the other.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "broker/transport/os/os_memory.h"
#include "broker/transport/os/os_mutex.h"
#include "broker/transport/os/qv_net.h"

namespace IIOP_Transport {

class Receiver {
public:
    // Reads from `socket`, which the connection owns and outlives the
    // receiver; a receive gives up after `silence` without an octet. Without
    // memory for its buffer it reads no further ahead than asked.
    Receiver(qvNetHandle* socket, std::chrono::milliseconds silence);
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    using Clock = std::chrono::steady_clock;

    // Places between `minimum` and `maximum` octets at `dest` and answers how
    // many: first those already received, then as the peer sends them; a
    // receive that finds nothing waits within the silence bound and, when
    // there is one, until `deadline`, which also ends the read
    // once past, however the octets keep coming. Each receive places the
    // read's octets straight at `dest`, and what comes beyond them in the same
    // receive waits in the receiver's buffer for the next read. Fewer than `minimum` when the peer closed, a
    // receive failed, or a bound passed; then *timedOut, when given, says
    // whether it was a bound. The answer is the caller's own: clients that
    // share the connection read through one receiver.
    uint32_t read(unsigned char* dest, uint32_t maximum, uint32_t minimum,
                  const std::optional<Clock::time_point>& deadline = std::nullopt, int32_t* timedOut = nullptr);
    // Octets received and not yet read, as the last read left them: the
    // socket's readability does not show them, so a loop that waits on the
    // socket serves these first. Taken without the lock.
    uint32_t buffered() const { return waiting_.load(std::memory_order_acquire); }

private:
    // Moves up to `maximum` buffered octets to `dest`; how many. Under the lock.
    uint32_t take(unsigned char* dest, uint32_t maximum);

    qvNetHandle* socket_;
    int64_t silenceMs_;
    std::unique_ptr<unsigned char[], BrokerFree> buffer_;
    MSD_Mutex lock_;
    // The buffered octets lie from start_ to end_; waiting_ is their count.
    uint32_t start_ = 0;
    uint32_t end_ = 0;
    std::atomic<uint32_t> waiting_{0};
};

}  // namespace IIOP_Transport
