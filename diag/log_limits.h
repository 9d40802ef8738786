// Every bound and time-out of the diagnostic log.
#pragma once

#include <cstddef>

#include "platform/windows_types.h"

// Paths and key texts have the system's classic path size, NUL included.
inline constexpr size_t kLogPathSize = 260;
// One formatted log text, NUL included: longer texts are cut to fit.
inline constexpr size_t kLogFormatBufferSize = 16384;
// How long a line waits for another writer's hold on the log file before it
// skips the file: a healthy writer holds it for one append, so a longer hold
// means a stuck process, and logging must never stall the driver for it.
inline constexpr DWORD kLogFileLockTimeoutMs = 1000;
// Lock files longer than this are named by a hash of the log path instead,
// to stay within the file system's name limit.
inline constexpr size_t kMaxLockFileNameLength = 200;
