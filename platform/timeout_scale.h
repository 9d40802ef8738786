// The one time-out scale of the process: tests set it in the environment so
// that a transport's 210-second waits, over TCP and over the still-image
// channel alike, last a fraction of a second.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/windows_types.h"

// The environment setting whose number multiplies every transport time-out.
inline constexpr char kTimeoutScaleVariable[] = "QVAIO_TIMEOUT_SCALE";

// Scale factors outside (0, kMaxTimeoutScale] are ignored: a factor beyond it
// would only overflow the wait, never help a slow device.
inline constexpr double kMaxTimeoutScale = 1000.0;

// Longest wait after scaling (about 136 years): a deadline this far ahead
// still fits the steady clock's nanosecond range.
inline constexpr int64_t kMaxTimeoutMilliseconds = int64_t{0xFFFFFFFF} * 1000;

// The factor that `text` (the scale setting's value, may be null) names: a
// decimal number in (0, kMaxTimeoutScale]; anything else gives 1.
double ParseTimeoutScale(const char* text);

// The factor the environment setting kTimeoutScaleVariable names now.
double TimeoutScaleFromEnvironment();

// `seconds` scaled, never below one millisecond, so that no scale turns a
// time-out into "do not wait at all", and never past kMaxTimeoutMilliseconds.
std::chrono::milliseconds ScaledTimeout(DWORD seconds, double scale);
