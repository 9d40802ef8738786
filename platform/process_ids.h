// Identifiers of the calling process and thread, as the log banner and the
// device lock's ownership record them.
#pragma once

#include "platform/windows_types.h"

#ifdef _WIN32
#include <windows.h>
#else
DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();
#endif
