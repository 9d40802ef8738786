// The process's descriptors and resident pages as /proc tells them.
#include "tests/support/process_resources.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>

namespace qv::test {

uint32_t OpenHandleCount()
{
    uint32_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr) ++n;
        closedir(d);
    }
    return n;
}

int64_t ResidentKilobytes()
{
    std::ifstream f("/proc/self/statm");
    int64_t pages = 0, resident = 0;
    f >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace qv::test
