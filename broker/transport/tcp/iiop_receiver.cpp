#include "broker/transport/tcp/iiop_receiver.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "broker/transport/transport_limits.h"

namespace IIOP_Transport {

namespace {
// A receive's answer is a count no larger than asked for, or a status.
bool Received(uint32_t result, uint32_t asked) { return result > 0 && result <= asked; }

// A receive asks for no more than a count can say apart from a status,
// with the buffer's room beside it.
constexpr uint32_t kLargestReceive = INT32_MAX - kIiopReadAheadSize;
}  // namespace

Receiver::Receiver(qvNetHandle* socket, std::chrono::milliseconds silence)
    : socket_(socket), silenceMs_(silence.count()), buffer_(static_cast<unsigned char*>(qvOSMalloc(kIiopReadAheadSize)))
{
    lock_.create();
}

uint32_t Receiver::take(unsigned char* dest, uint32_t maximum)
{
    const uint32_t n = std::min(maximum, end_ - start_);
    if (n > 0) std::memcpy(dest, buffer_.get() + start_, n);
    start_ += n;
    waiting_.store(end_ - start_, std::memory_order_release);
    return n;
}

uint32_t Receiver::read(unsigned char* dest, uint32_t maximum, uint32_t minimum,
                        const std::optional<Clock::time_point>& deadline, int32_t* timedOut)
{
    MSD_MutexGuard reading(&lock_);
    if (timedOut != nullptr) *timedOut = 0;
    uint32_t count = take(dest, maximum);
    const auto timeOut = [&] {
        if (timedOut != nullptr) *timedOut = 1;
    };
    // Each receive waits in itself, within the silence bound, which is what
    // bounds a dead device; the deadline bounds the whole read however the
    // octets keep coming.
    while (count < maximum && count < minimum) {
        int64_t waitMs = silenceMs_;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) {
                timeOut();
                break;
            }
            waitMs = std::min<int64_t>(waitMs, left);
        }
        // The buffer is empty here: what a receive brings beyond this read
        // goes on into it, while the read's own octets land in their place.
        const uint32_t wanted = std::min(maximum - count, kLargestReceive);
        const uint32_t spillRoom = buffer_ ? kIiopReadAheadSize : 0;
        const uint32_t got = qvNetRecvWithin(socket_, dest + count, static_cast<int32_t>(wanted), waitMs, buffer_.get(),
                                             static_cast<int32_t>(spillRoom));
        if (got == QVNET_E_WAIT_TIMEOUT) {
            timeOut();
            break;
        }
        if (!Received(got, wanted + spillRoom)) break;
        const uint32_t placed = std::min(got, wanted);
        count += placed;
        start_ = 0;
        end_ = got - placed;
        waiting_.store(end_, std::memory_order_release);
    }
    return count;
}

}  // namespace IIOP_Transport
