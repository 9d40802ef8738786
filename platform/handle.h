// Kernel-object handles as the system's calls pass them: an opaque pointer
// value, with all bits set meaning "no handle" where an open fails.
#pragma once

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else

using HANDLE = void*;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~uintptr_t{0});
#endif
