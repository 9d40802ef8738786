/*
 * Turns spans of time, given as a double or as seconds and milliseconds, into a bounded number of
 * milliseconds. Both forms end in SleepOrYield.
 */
#include "broker/transport/os/os_thread.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "broker/transport/os/os_limits.h"
#include "platform/tick_count.h"

namespace {

void SleepOrYield(uint32_t milliseconds)
{
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        Sleep(milliseconds);
}

}  // namespace

int32_t qvOSClampPriority(int32_t priority) { return std::clamp(priority, kOSPriorityLowest, kOSPriorityHighest); }

std::optional<uint32_t> qvOSDelayMilliseconds(double seconds)
{
    // Negated so that NaN, for which the comparison is false, is refused too.
    if (!(seconds >= 0.0)) return std::nullopt;
    // Cut before the casts below, which an infinite or huge span must not reach.
    if (seconds >= kOSLongestSleepMs / 1000.0) return kOSLongestSleepMs;
    const double whole = std::trunc(seconds);
    // 2.5 gives 2 and 500, so 2500; 0.0004 gives 0, which becomes a yield.
    const double fraction = std::trunc((seconds - whole) * 1000.0);
    return static_cast<uint32_t>(whole) * 1000u + static_cast<uint32_t>(fraction);
}

int32_t qvOSThreadDelay(double seconds)
{
    const std::optional<uint32_t> milliseconds = qvOSDelayMilliseconds(seconds);
    if (!milliseconds) return -1;
    SleepOrYield(*milliseconds);
    return 0;
}

int32_t qvOSThreadYield() { return qvOSThreadDelay(0.0); }

uint32_t qvOSSleepMilliseconds(const qvOSTime& time)
{
    // Summed in 64 bits, since seconds times 1000 can pass the 32-bit range; 1 s and -1500 ms give
    // -500, hence 0.
    const int64_t total = int64_t{time.seconds} * 1000 + time.milliseconds;
    return static_cast<uint32_t>(std::clamp<int64_t>(total, 0, kOSLongestSleepMs));
}

qvOSStatus qvOSSleep(const qvOSTime* time)
{
    if (time == nullptr) return QVOS_E_NULL_POINTER;
    SleepOrYield(qvOSSleepMilliseconds(*time));
    return QVOS_OK;
}
