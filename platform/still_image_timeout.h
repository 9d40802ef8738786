// The still-image device's time-outs: seconds as the driver is given them,
// turned into waits after the stand-in's own scale factor, which tests set so
// that a 210-second wait lasts a fraction of a second.
#pragma once

#include <chrono>

#include "platform/windows_types.h"

// The factor that `text` (the scale setting's value, may be null) names: a
// decimal number in (0, kMaxTimeoutScale]; anything else gives 1.
double ParseTimeoutScale(const char* text);

// The factor the environment setting kTimeoutScaleVariable names now.
double TimeoutScaleFromEnvironment();

// `seconds` scaled, never below one millisecond, so that no scale turns a
// time-out into "do not wait at all", and never past kMaxTimeoutMilliseconds.
std::chrono::milliseconds ScaledTimeout(DWORD seconds, double scale);
