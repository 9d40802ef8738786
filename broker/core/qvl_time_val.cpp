#include "broker/core/qvl_time_val.h"

_QVL_TimeVal::_QVL_TimeVal(uint32_t seconds, uint32_t subSeconds) : seconds_(seconds), subSeconds_(subSeconds)
{
    if (subSeconds_ > kSubSecondsPerSecond) {
        // Cannot wrap: at most kMaxSeconds plus 42949 seconds of carry.
        seconds_ += subSeconds_ / kSubSecondsPerSecond;
        subSeconds_ %= kSubSecondsPerSecond;
    }
    if (seconds > kMaxSeconds || seconds_ > kMaxSeconds) {
        seconds_ = kMaxSeconds;
        subSeconds_ = 0;
    }
}
