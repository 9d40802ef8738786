#include "platform/kernel_object_name.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "platform/state_folder.h"

namespace {

// POSIX object names become file names under /dev/shm; keep a margin under
// NAME_MAX for the "sem." prefix that named semaphores get.
constexpr size_t kMaxObjectNameLength = 240;

} // namespace

std::string StableHashText(std::string_view text)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

std::string KernelObjectName(std::string_view name)
{
    std::string result = "/qvaio-" + std::to_string(geteuid()) + "-" + StableHashText(StateFolder().string()) + "-";
    std::string tail(name);
    for (char& c : tail)
        if (c == '/') c = '_';
    if (result.size() + tail.size() > kMaxObjectNameLength) tail = StableHashText(name);
    return result + tail;
}
