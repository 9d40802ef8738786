// The full path of the module that runs (GetModuleFileNameA); here only the
// process's own executable is known, whatever module is named.
#pragma once

#include "platform/windows_types.h"

// Copies the path with its NUL into `buffer` and returns its length. A path
// that does not fit is cut to `size` - 1 characters, terminated, and `size` is
// returned. 0 when the path cannot be had or `size` is 0.
DWORD GetModuleFileNameA(void* module, LPSTR buffer, DWORD size);
