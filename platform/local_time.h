// Local wall-clock time with milliseconds, for the stamps of log lines.
#pragma once

#include "platform/windows_types.h"

#ifndef _WIN32
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;      // 1..12
    WORD wDayOfWeek;  // 0 Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

void GetLocalTime(SYSTEMTIME* time);
#endif
