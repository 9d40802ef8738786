/*
 * Reads the time-out scale from text and applies it to seconds, falling back or clamping instead
 * of failing.
 */
#include "platform/timeout_scale.h"

#include <cmath>
#include <cstdlib>

double ParseTimeoutScale(const char* text)
{
    if (text == nullptr || *text == '\0') return 1.0;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    // The number must reach the end of the text: "0.5s" gives 1, not 0.5.
    if (*end != '\0' || !std::isfinite(value) || value <= 0.0 || value > kMaxTimeoutScale) return 1.0;
    return value;
}

double TimeoutScaleFromEnvironment() { return ParseTimeoutScale(std::getenv(kTimeoutScaleVariable)); }

std::chrono::milliseconds ScaledTimeout(DWORD seconds, double scale)
{
    double ms = std::round(static_cast<double>(seconds) * 1000.0 * scale);
    // Both limits are tested before the cast, which is undefined for a double outside the
    // integer's range.
    if (ms < 1.0) return std::chrono::milliseconds(1);
    if (ms > static_cast<double>(kMaxTimeoutMilliseconds)) return std::chrono::milliseconds(kMaxTimeoutMilliseconds);
    return std::chrono::milliseconds(static_cast<int64_t>(ms));
}
