#include "broker/transport/tcp/iiop_receiver.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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
{}

uint32_t Receiver::take(unsigned char* dest, uint32_t maximum)
{
    uint32_t n = 0;
    while (n < maximum && start_ < end_) {
        // The octets up to the next placed run lie in the buffer, a run's at
        // its place.
        const unsigned char* from = buffer_.get() + start_;
        uint32_t stop = end_;
        const bool inRun = firstPlaced_ < placedCount_ && start_ >= placed_[firstPlaced_].from;
        if (firstPlaced_ < placedCount_) {
            const Placed& run = placed_[firstPlaced_];
            if (inRun) from = run.at + (start_ - run.from);
            stop = std::min(end_, inRun ? run.from + run.length : run.from);
        }
        const uint32_t k = std::min(maximum - n, stop - start_);
        if (dest + n != from) std::memcpy(dest + n, from, k);
        n += k;
        start_ += k;
        if (inRun && start_ == placed_[firstPlaced_].from + placed_[firstPlaced_].length) ++firstPlaced_;
    }
    if (start_ == end_ && end_ == planEnd_) firstPlaced_ = placedCount_ = 0;
    waiting_.store(end_ - start_, std::memory_order_release);
    return n;
}

bool Receiver::readsInPlace(const unsigned char* dest, uint32_t maximum) const
{
    const Placed& run = placed_[firstPlaced_];
    if (start_ < run.from || dest != run.at + (start_ - run.from)) return false;
    // Past its run a read would take the next gap's octets where the next
    // run is to lie.
    return maximum <= run.from + run.length - start_ || firstPlaced_ + 1 == placedCount_;
}

bool Receiver::overlapsPlaced(const unsigned char* dest, uint32_t maximum) const
{
    // The runs lie one after another in the reader's memory.
    const Placed& first = placed_[firstPlaced_];
    const Placed& last = placed_[placedCount_ - 1];
    const unsigned char* begin = first.at + (std::max(start_, first.from) - first.from);
    const unsigned char* end = last.at + last.length;
    return dest < end && begin < dest + maximum;
}

void Receiver::bringBackPlaced()
{
    for (uint32_t i = firstPlaced_; i < placedCount_; ++i) {
        const Placed& run = placed_[i];
        const uint32_t from = std::max(start_, run.from), to = std::min(end_, run.from + run.length);
        if (from < to) std::memcpy(buffer_.get() + from, run.at + (from - run.from), to - from);
    }
    firstPlaced_ = placedCount_ = 0;
    planEnd_ = end_;
}

void Receiver::withdrawPlaced()
{
    const std::lock_guard reading(lock_);
    bringBackPlaced();
}

int32_t Receiver::planReceive(qvNetPiece* pieces, unsigned char* readEnd, const GIOP_Transport::ReadForecast* forecast)
{
    start_ = end_ = planEnd_ = 0;
    if (!buffer_) return 0;
    if (!forecast) {
        pieces[0] = {buffer_.get(), static_cast<int32_t>(kIiopReadAheadSize)};
        return 1;
    }
    // A forecast read takes no more than the forecast names: octets beyond it
    // would come to the reader through the buffer, copied.
    const uint32_t gap = std::min(forecast->gap, kIiopReadAheadSize), run = forecast->run;
    int32_t used = 0;
    uint32_t reached = 0, cut = 0;
    const auto toBuffer = [&](uint32_t length) {
        if (length > 0) pieces[used++] = {buffer_.get() + planEnd_, static_cast<int32_t>(length)};
        planEnd_ += length;
    };
    while (run > 0 && reached < forecast->reach && placedCount_ < kIiopMostPlacedRuns &&
           uint64_t{gap} * 2 + run <= kIiopReadAheadSize - planEnd_) {
        toBuffer(gap);
        const uint32_t here = std::min(run, forecast->reach - reached);
        pieces[used++] = {readEnd + reached, static_cast<int32_t>(here)};
        placed_[placedCount_++] = {planEnd_, here, readEnd + reached};
        planEnd_ += here;
        reached += here;
        cut = run - here;
    }
    // The run that the reach cuts is placed as far as the reach, and the rest
    // of it comes into the buffer with the gap after it, in the same receive
    // rather than one of its own when the reader comes to it.
    toBuffer(cut + gap);
    return used;
}

int32_t Receiver::restOfPlan(qvNetPiece* pieces) const
{
    int32_t used = 0;
    uint32_t at = end_;
    for (uint32_t i = firstPlaced_; i < placedCount_; ++i) {
        const Placed& run = placed_[i];
        if (at < run.from) pieces[used++] = {buffer_.get() + at, static_cast<int32_t>(run.from - at)};
        at = std::max(at, run.from);
        const uint32_t runEnd = run.from + run.length;
        if (at < runEnd) pieces[used++] = {run.at + (at - run.from), static_cast<int32_t>(runEnd - at)};
        at = std::max(at, runEnd);
    }
    if (at < planEnd_) pieces[used++] = {buffer_.get() + at, static_cast<int32_t>(planEnd_ - at)};
    return used;
}

uint32_t Receiver::read(unsigned char* dest, uint32_t maximum, uint32_t minimum,
                        const std::optional<Clock::time_point>& deadline, int32_t* timedOut,
                        const GIOP_Transport::ReadForecast* forecast)
{
    const std::lock_guard reading(lock_);
    if (timedOut != nullptr) *timedOut = 0;
    // Placed octets stay where they lie only while no read writes over them.
    if (firstPlaced_ < placedCount_ && !readsInPlace(dest, maximum) && overlapsPlaced(dest, maximum)) bringBackPlaced();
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
        // The buffer is empty here. A plan that a receive left unfinished is
        // received on, the read taking its octets from it; otherwise the
        // read's own octets land in their place, and what comes beyond them
        // goes on into the buffer, or to the places the forecast gave.
        qvNetPiece pieces[kQvNetMostPieces];
        int32_t used = 0;
        uint32_t wanted = 0;
        if (end_ < planEnd_) {
            used = restOfPlan(pieces);
        } else {
            wanted = std::min(maximum - count, kLargestReceive);
            pieces[0] = {dest + count, static_cast<int32_t>(wanted)};
            const bool endsRead = count + wanted == maximum;
            used = 1 + planReceive(pieces + 1, dest + maximum, endsRead ? forecast : nullptr);
        }
        uint32_t asked = 0;
        for (int32_t i = 0; i < used; ++i) asked += static_cast<uint32_t>(pieces[i].size);
        const uint32_t got = qvNetRecvPiecesWithin(socket_, pieces, used, waitMs);
        if (!Received(got, asked)) {
            firstPlaced_ = placedCount_ = 0;
            planEnd_ = end_;
            if (got == QVNET_E_WAIT_TIMEOUT) timeOut();
            break;
        }
        const uint32_t own = std::min(got, wanted);
        count += own;
        end_ += got - own;
        planEnd_ = std::max(planEnd_, end_);
        count += take(dest + count, maximum - count);
    }
    return count;
}

}  // namespace IIOP_Transport
