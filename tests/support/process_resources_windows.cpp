// The process's handles and working set as the system tells them. Wine keeps
// no handle count (GetProcessHandleCount answers 0 there), so where the
// system gives none the handles are counted one by one: every value that
// names an open handle of the process answers GetHandleInformation.
#include "tests/support/process_resources.h"

#include <windows.h>
#include <psapi.h>

namespace qv::test {

namespace {

// Handle values are multiples of 4 from 4 up, handed out lowest first: a test
// process holds a few hundred, far below this.
constexpr ULONG_PTR kHandleValuesCounted = 16384;

uint32_t HandlesAnswering()
{
    uint32_t count = 0;
    for (ULONG_PTR value = 4; value <= 4 * kHandleValuesCounted; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

}  // namespace

uint32_t OpenHandleCount()
{
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0) return count;
    return HandlesAnswering();
}

int64_t ResidentKilobytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<int64_t>(counters.WorkingSetSize / 1024);
}

}  // namespace qv::test
