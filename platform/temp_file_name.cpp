/*
 * Forms temporary file names and, when it has to choose the number itself, claims one by creating
 * its file. Both ways clean up the folder text first and share one name builder. Failures set the
 * last error and return 0.
 */
#include "platform/temp_file_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "platform/last_error.h"
#include "platform/unique_fd.h"
#include "platform/win32_error.h"

namespace {

constexpr size_t kPrefixLength = 3;
constexpr UINT kUniqueNumbers = 0x10000;

int failWith(DWORD error)
{
    SetLastError(error);
    return 0;
}

std::string fileName(std::string_view prefix, UINT unique)
{
    char hex[8];
    // No padding is added, so 0x1F gives "1F"; 16 bits need at most four digits, which fit with
    // their NUL.
    std::snprintf(hex, sizeof hex, "%X", unique & 0xFFFF);
    return std::string(prefix.substr(0, kPrefixLength)) + hex + ".TMP";
}

// Copies the full name into the caller's MAX_PATH room.
bool copyOut(const std::string& folder, const std::string& file, LPSTR out)
{
    const std::string full = folder + "/" + file;
    // Equality is refused too, because the NUL needs the last byte.
    if (full.size() >= MAX_PATH) return false;
    std::memcpy(out, full.c_str(), full.size() + 1);
    return true;
}

} // namespace

UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR name)
{
    if (!folder || !prefix || !name) return failWith(ERROR_INVALID_PARAMETER);
    std::string dir(folder);
    for (char& c : dir)
        if (c == '\\') c = '/';
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();

    if (unique != 0) {
        if (!copyOut(dir, fileName(prefix, unique), name)) return failWith(ERROR_BUFFER_OVERFLOW);
        return unique & 0xFFFF;
    }

    const UniqueFd dirFd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd) return failWith(ERROR_DIRECTORY);
    // Measured with a four-digit number, the longest there is, so that copyOut below cannot fail
    // after a file has been created.
    if (dir.size() + 1 + fileName(prefix, 0xFFFF).size() >= MAX_PATH) return failWith(ERROR_BUFFER_OVERFLOW);
    // Starting anywhere keeps two callers from racing through the same numbers.
    UINT number = std::random_device{}() % (kUniqueNumbers - 1) + 1;
    // Numbers stay within 1 to 0xFFFF, since 0 reports failure. After 0xFFFF the remainder is 0
    // and the next number is 1, so the 65535 tries visit each number once from any start.
    for (UINT tried = 0; tried < kUniqueNumbers - 1; ++tried, number = number % (kUniqueNumbers - 1) + 1) {
        const std::string file = fileName(prefix, number);
        const UniqueFd fd(
            openat(dirFd.get(), file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            if (errno == EEXIST) continue;
            return failWith(ERROR_ACCESS_DENIED);
        }
        copyOut(dir, file, name);
        return number;
    }
    return failWith(ERROR_FILE_EXISTS);
}
