#include "platform/module_file_name.h"

#include <unistd.h>

#include <climits>
#include <cstring>

DWORD GetModuleFileNameA(void*, LPSTR buffer, DWORD size)
{
    if (!buffer || size == 0) return 0;
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof path)) return 0;
    const size_t length = static_cast<size_t>(n);
    if (length >= size) {
        std::memcpy(buffer, path, size - 1);
        buffer[size - 1] = '\0';
        return size;
    }
    std::memcpy(buffer, path, length);
    buffer[length] = '\0';
    return static_cast<DWORD>(length);
}
