// The platform's version as GetVersionExA reports it: the NT platform, version
// 6.2, as the system reports itself to programs that declare no later version.
#pragma once

#include "platform/windows_types.h"

#ifdef _WIN32
#include <windows.h>
#else
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

// The longer record that carries the service pack and product fields; they are
// all zero here.
struct OSVERSIONINFOEXA : OSVERSIONINFOA {
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXA) == 156);

// Fills the record whose size the caller set in dwOSVersionInfoSize (either
// record); FALSE with ERROR_INSUFFICIENT_BUFFER for any other size.
BOOL GetVersionExA(OSVERSIONINFOA* info);
#endif
