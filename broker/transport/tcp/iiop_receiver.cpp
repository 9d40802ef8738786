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

int Receiver::awaitReadable(const std::optional<Clock::time_point>& deadline)
{
    if (waitSet_ == nullptr) return 0;
    int64_t waitMs = silenceMs_;
    if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut_ = 1;
            return 0;
        }
        waitMs = std::min<int64_t>(waitMs, left);
    }
    // The socket is a member only for the wait: its interest lives on its
    // handle, which another set (the server's loop) may clear meanwhile, and
    // the connection closes the handle before its receiver goes.
    qvOSStatus status = MSD_WaitSet::add(waitSet_, socket_, MSD_WAIT_READ);
    if (status == QVOS_OK) status = MSD_WaitSet::wait_milliseconds(waitSet_, &waitMs);
    MSD_WaitSet::clear(waitSet_);
    if (status == QVNET_E_WAIT_TIMEOUT) timedOut_ = 1;
    return status == QVOS_OK ? 1 : 0;
}

uint32_t Receiver::read(unsigned char* dest, uint32_t maximum, uint32_t minimum,
                        const std::optional<Clock::time_point>& deadline)
{
    MSD_MutexGuard reading(&lock_);
    timedOut_ = 0;
    uint32_t count = take(dest, maximum);
    // A dead device must not hold the caller for good, so every receive
    // waits for readability within the bound.
    while (count < maximum && count < minimum) {
        if (!awaitReadable(deadline)) break;
        const uint32_t wanted = std::min(maximum - count, kLargestReceive);
        if (buffer_ == nullptr || wanted >= kIiopReadAheadSize) {
            const uint32_t got = qvNetRecv(socket_, dest + count, static_cast<int32_t>(wanted), 0);
            if (!Received(got, wanted)) break;
            count += got;
        } else {
            const uint32_t got = qvNetRecv(socket_, buffer_.get(), static_cast<int32_t>(kIiopReadAheadSize), 0);
            if (!Received(got, kIiopReadAheadSize)) break;
            start_ = 0;
            end_ = got;
            count += take(dest + count, wanted);
        }
    }
    return count;
}

}  // namespace IIOP_Transport
