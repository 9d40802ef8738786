/*
 * Answers version queries with fixed numbers, in either of the two record sizes.
 */
#include "platform/os_version.h"

#include <cstring>

#include "platform/last_error.h"
#include "platform/win32_error.h"

namespace {

constexpr DWORD kMajorVersion = 6;
constexpr DWORD kMinorVersion = 2;
constexpr DWORD kBuildNumber = 9200;

} // namespace

BOOL GetVersionExA(OSVERSIONINFOA* info)
{
    if (!info) return FailWithLastError(ERROR_INVALID_PARAMETER);
    // Kept aside because the memset below clears this field too.
    const DWORD size = info->dwOSVersionInfoSize;
    if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA))
        return FailWithLastError(ERROR_INSUFFICIENT_BUFFER);
    // Clears only the announced size: 148 octets for the short record, 156 for the long one.
    std::memset(info, 0, size);
    info->dwOSVersionInfoSize = size;
    info->dwMajorVersion = kMajorVersion;
    info->dwMinorVersion = kMinorVersion;
    info->dwBuildNumber = kBuildNumber;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    return TRUE;
}
