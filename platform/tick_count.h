// Millisecond tick count: monotonic, and wrapping at 32 bits as the system's
// elapsed-time arithmetic expects.
#pragma once

#include "platform/windows_types.h"

// Milliseconds from `start` to `now`, correct across one wrap of the count.
constexpr DWORD TicksBetween(DWORD start, DWORD now) { return now - start; }

#ifdef _WIN32
#include <windows.h>
#else
DWORD GetTickCount();

// Suspends the calling thread for at least `milliseconds`.
void Sleep(DWORD milliseconds);
#endif
