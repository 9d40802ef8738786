// A time value of the language mapping: seconds and sub-seconds of 100000 to
// the second, kept within a signed 32-bit count of seconds.
#pragma once

#include <cstdint>

class _QVL_TimeVal {
public:
    static constexpr uint32_t kSubSecondsPerSecond = 100000;
    static constexpr uint32_t kMaxSeconds = 0x7FFFFFFF;

    // (65535, 0).
    _QVL_TimeVal() = default;
    // Seconds above kMaxSeconds give (kMaxSeconds, 0). Sub-seconds above one
    // second carry into the seconds (exactly one second stays as given); a
    // carry that passes kMaxSeconds also gives (kMaxSeconds, 0).
    _QVL_TimeVal(uint32_t seconds, uint32_t subSeconds);
    virtual ~_QVL_TimeVal() = default;

    void get(uint32_t& seconds, uint32_t& subSeconds) const
    {
        seconds = seconds_;
        subSeconds = subSeconds_;
    }
    uint32_t seconds() const { return seconds_; }
    uint32_t subSeconds() const { return subSeconds_; }

private:
    uint32_t seconds_ = 65535;
    uint32_t subSeconds_ = 0;
};
