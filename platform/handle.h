// Kernel-object handles as the system's calls pass them: an opaque pointer
// value, with all bits set meaning "no handle" where an open fails.
#pragma once

#include <cstdint>

#ifdef _WIN32
#include <windows.h>

#include <memory>
#include <type_traits>

// A kernel-object handle that closes itself.
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;
#else

using HANDLE = void*;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~uintptr_t{0});
#endif
