// The receiving side of one TCP connection: octets received past what a read
// asked for wait here for the next read, whichever message they belong to,
// and every receive waits within the connection's silence bound.
// One thread at a time reads a connection (the client's receive lock, or the
// server's loop); the receiver's own lock keeps its buffer whole even when two
// clients on one connection read at once, one whole read after the other.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "broker/transport/giop/read_forecast.h"
#include "broker/transport/os/os_memory.h"
#include "broker/transport/os/qv_net.h"
#include "broker/transport/transport_limits.h"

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
    // With a `forecast` (see ReadForecast), a receive for a read that ends
    // at `maximum` also places the forecast runs straight after it, keeping
    // their room in the buffer; a read of a run at its place then copies
    // nothing, and one that is not brings the placed octets back first.
    uint32_t read(unsigned char* dest, uint32_t maximum, uint32_t minimum,
                  const std::optional<Clock::time_point>& deadline = std::nullopt, int32_t* timedOut = nullptr,
                  const GIOP_Transport::ReadForecast* forecast = nullptr);
    // Brings the placed octets that no read took yet back into the buffer:
    // their memory is the reader's again.
    void withdrawPlaced();
    // Octets received and not yet read, as the last read left them: the
    // socket's readability does not show them, so a loop that waits on the
    // socket serves these first. Taken without the lock.
    uint32_t buffered() const { return waiting_.load(std::memory_order_acquire); }

private:
    // Octets of the stream that a receive placed where a forecast said the
    // reader wants them: in the stream they stand at the buffer's positions
    // `from` to `from + length`, which keep their room, and lie at `at`.
    struct Placed {
        uint32_t from;
        uint32_t length;
        unsigned char* at;
    };

    // Moves up to `maximum` buffered octets to `dest`, placed ones from
    // their place; how many. Under the lock.
    uint32_t take(unsigned char* dest, uint32_t maximum);
    // Whether a read of up to `maximum` octets into `dest` may take them as
    // they lie: it starts where the next placed octets lie, and ends within
    // their run or goes on past the last run placed.
    bool readsInPlace(const unsigned char* dest, uint32_t maximum) const;
    // Whether `dest` to `dest + maximum` holds placed octets not yet taken.
    bool overlapsPlaced(const unsigned char* dest, uint32_t maximum) const;
    // withdrawPlaced under the lock.
    void bringBackPlaced();
    // The pieces of a fresh receive after the read's own: without a
    // forecast the whole buffer; with one, its gaps and runs (noted as
    // placed) while the buffer has room for them and one gap more, the plan.
    // A run that the reach cuts is placed up to the reach, its rest planned
    // into the buffer. How many; the buffer is empty.
    int32_t planReceive(qvNetPiece* pieces, unsigned char* readEnd, const GIOP_Transport::ReadForecast* forecast);
    // The pieces of the plan that no receive reached yet; how many.
    int32_t restOfPlan(qvNetPiece* pieces) const;

    qvNetHandle* socket_;
    int64_t silenceMs_;
    std::unique_ptr<unsigned char[], BrokerFree> buffer_;
    // A plain lock of the process: reads take it several times a packet,
    // where the OS layer's system mutex would cost two system calls each on
    // Windows, and a thread that ends leaves no read half done to report.
    std::mutex lock_;
    // The buffered octets lie from start_ to end_ (placed ones keeping
    // their room); waiting_ is their count. A plan that a receive did not
    // finish goes on to planEnd_.
    uint32_t start_ = 0;
    uint32_t end_ = 0;
    uint32_t planEnd_ = 0;
    std::atomic<uint32_t> waiting_{0};
    // The placed runs in stream order; those from firstPlaced_ on are not
    // wholly taken yet.
    std::array<Placed, kIiopMostPlacedRuns> placed_{};
    uint32_t firstPlaced_ = 0;
    uint32_t placedCount_ = 0;
};

}  // namespace IIOP_Transport
