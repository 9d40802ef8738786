/*
 * Takes the tick count from the steady clock; narrowing to DWORD keeps it modulo 2^32, which gives
 * the wrap.
 */
#include "platform/tick_count.h"

#include <chrono>
#include <thread>

DWORD GetTickCount()
{
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
