#include "broker/transport/tcp/iiop_receiver.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "broker/transport/transport_limits.h"

namespace IIOP_Transport {

namespace {
// A receive's answer is a count no larger than asked for, or a status.
bool Received(uint32_t result, uint32_t asked) { return result > 0 && result <= asked; }

// A receive asks for no more than a count can say apart from a status.
constexpr uint32_t kLargestReceive = INT32_MAX;
}  // namespace

Receiver::Receiver(qvNetHandle* socket, std::chrono::milliseconds silence)
    : socket_(socket), silenceMs_(silence.count()), buffer_(static_cast<unsigned char*>(qvOSMalloc(kIiopReadAheadSize)))
{
    lock_.create();
    MSD_WaitSet::create(&waitSet_);
}

Receiver::~Receiver()
{
    if (waitSet_ != nullptr) MSD_WaitSet::destroy(&waitSet_);
}

uint32_t Receiver::take(unsigned char* dest, uint32_t maximum)
{
    const uint32_t n = std::min(maximum, end_ - start_);
    if (n > 0) std::memcpy(dest, buffer_.get() + start_, n);
    start_ += n;
    waiting_.store(end_ - start_, std::memory_order_release);
    return n;
}

Receiver::Wait Receiver::awaitReadable(const std::optional<Clock::time_point>& deadline)
{
    if (waitSet_ == nullptr) return Wait::Failed;
    int64_t waitMs = silenceMs_;
    if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        if (left <= 0) return Wait::TimedOut;
        waitMs = std::min<int64_t>(waitMs, left);
    }
    // The socket is a member only for the wait: its interest lives on its
    // handle, which another set (the server's loop) may clear meanwhile, and
    // the connection closes the handle before its receiver goes.
    qvOSStatus status = MSD_WaitSet::add(waitSet_, socket_, MSD_WAIT_READ);
    if (status == QVOS_OK) status = MSD_WaitSet::wait_milliseconds(waitSet_, &waitMs);
    MSD_WaitSet::clear(waitSet_);
    if (status == QVNET_E_WAIT_TIMEOUT) return Wait::TimedOut;
    return status == QVOS_OK ? Wait::Readable : Wait::Failed;
}

uint32_t Receiver::read(unsigned char* dest, uint32_t maximum, uint32_t minimum,
                        const std::optional<Clock::time_point>& deadline, int32_t* timedOut)
{
    MSD_MutexGuard reading(&lock_);
    if (timedOut != nullptr) *timedOut = 0;
    uint32_t count = take(dest, maximum);
    const auto stop = [&](Wait why) {
        if (timedOut != nullptr) *timedOut = why == Wait::TimedOut ? 1 : 0;
    };
    // A peer that keeps ahead of the reader has its octets waiting, so each
    // receive comes first and a wait only when nothing is there; that wait is
    // what bounds a dead device, and the deadline bounds the whole read.
    while (count < maximum && count < minimum) {
        if (deadline && Clock::now() >= *deadline) {
            stop(Wait::TimedOut);
            break;
        }
        const uint32_t wanted = std::min(maximum - count, kLargestReceive);
        const bool direct = buffer_ == nullptr || wanted >= kIiopReadAheadSize;
        unsigned char* into = direct ? dest + count : buffer_.get();
        const uint32_t room = direct ? wanted : kIiopReadAheadSize;
        const uint32_t got = qvNetRecvNow(socket_, into, static_cast<int32_t>(room));
        if (got == QVNET_E_IN_PROGRESS) {
            const Wait waited = awaitReadable(deadline);
            if (waited != Wait::Readable) {
                stop(waited);
                break;
            }
            continue;
        }
        if (!Received(got, room)) break;
        if (direct) {
            count += got;
        } else {
            start_ = 0;
            end_ = got;
            count += take(dest + count, wanted);
        }
    }
    return count;
}

}  // namespace IIOP_Transport
