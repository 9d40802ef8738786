/*
 * Takes a module's path from the loader's table, or for a null handle from the /proc/self/exe
 * link, then fits it to the caller's buffer.
 */
#include "platform/module_file_name.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/last_error.h"

namespace {

std::string executablePath()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    // readlink cuts silently, so a full buffer may hold a cut path and counts as failure.
    if (n <= 0 || n == static_cast<ssize_t>(sizeof path)) return {};
    return std::string(path, static_cast<size_t>(n));
}

} // namespace

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size)
{
    if (!buffer || size == 0) return 0;
    const std::string path = module ? LoadedModulePath(module) : executablePath();
    if (path.empty()) {
        if (module) SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    // The NUL needs room too: a path of 10 characters with size 10 is cut to 9 and returns 10.
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = '\0';
        return size;
    }
    std::memcpy(buffer, path.data(), path.size());
    buffer[path.size()] = '\0';
    return static_cast<DWORD>(path.size());
}
