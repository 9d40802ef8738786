/*
 * Splits one reading of the real-time clock into local calendar fields and milliseconds, so both
 * describe the same instant.
 */
#include "platform/local_time.h"

#include <ctime>

void GetLocalTime(SYSTEMTIME* out)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    localtime_r(&now.tv_sec, &local);
    *out = SYSTEMTIME{
        .wYear = static_cast<WORD>(local.tm_year + 1900),
        .wMonth = static_cast<WORD>(local.tm_mon + 1),
        .wDayOfWeek = static_cast<WORD>(local.tm_wday),
        .wDay = static_cast<WORD>(local.tm_mday),
        .wHour = static_cast<WORD>(local.tm_hour),
        .wMinute = static_cast<WORD>(local.tm_min),
        .wSecond = static_cast<WORD>(local.tm_sec),
        .wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000),
    };
}
