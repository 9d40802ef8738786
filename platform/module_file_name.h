// The full path of a module (GetModuleFileNameA): the process's executable for
// a null handle, a module's own file for a handle from LoadLibraryA.
#pragma once

#include "platform/module_loader.h"
#include "platform/windows_types.h"

#ifdef _WIN32
#include <windows.h>
#else
// Copies the path with its NUL into `buffer` and returns its length. A path
// that does not fit is cut to `size` - 1 characters, terminated, and `size` is
// returned. 0 when the path cannot be had or `size` is 0; ERROR_MOD_NOT_FOUND
// for a handle that names no loaded module.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
#endif
