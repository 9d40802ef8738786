// Sets the transports' time-out scale for the object's lifetime, so that a
// test's 210-second waits, over TCP and USB alike, last about a second. A
// USB handle reads it when it opens, a TCP connection's reader when it is made.
#pragma once

#include "platform/timeout_scale.h"
#include "tests/support/test_environment.h"

// 210 s scaled to about a second, for a test that waits for a time-out.
inline constexpr const char* kShortTimeoutScale = "0.005";
// 210 s scaled to about ten seconds: long enough for the emulator's answers
// on a loaded machine.
inline constexpr const char* kEmulatorTimeoutScale = "0.05";

class ScopedTimeoutScale {
public:
    explicit ScopedTimeoutScale(const char* scale = kShortTimeoutScale) { SetTestEnvironment(kTimeoutScaleVariable, scale); }
    ~ScopedTimeoutScale() { SetTestEnvironment(kTimeoutScaleVariable, std::nullopt); }
    ScopedTimeoutScale(const ScopedTimeoutScale&) = delete;
    ScopedTimeoutScale& operator=(const ScopedTimeoutScale&) = delete;
};
