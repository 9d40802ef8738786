// The temporary folder (GetTempPathA): "tmp/" in the state folder, a private
// folder of the calling user, so files put there by their fixed names cannot be
// taken over by another account.
#pragma once

#include "platform/windows_types.h"

#ifdef _WIN32
#include <windows.h>
#else
// Copies the folder path, ending with '/', and its NUL into `buffer` and returns
// its length without the NUL. When `bufferLength` is too small, returns the
// length the buffer needs with its NUL and leaves it untouched. 0 when the
// folder cannot be made private.
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);
#endif
