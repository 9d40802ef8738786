// The process's handles and working set as the system tells them.
#include "tests/support/process_resources.h"

#include <windows.h>
#include <psapi.h>

namespace qv::test {

uint32_t OpenHandleCount()
{
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}

int64_t ResidentKilobytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<int64_t>(counters.WorkingSetSize / 1024);
}

}  // namespace qv::test
