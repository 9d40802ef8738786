// The calling thread's last error: the code a failed platform call leaves
// behind for GetLastError, one per thread so that calls on other threads
// never overwrite it, and one for every module of the process, so that a host
// reads what a call into a library left.
#pragma once

#include "platform/windows_types.h"

// The code the last failing call on this thread set; 0 on a fresh thread.
#ifndef _WIN32
DWORD GetLastError();
// Sets this thread's last error.
void SetLastError(DWORD error);
#endif

// For calls that report failure as FALSE: sets the last error and gives FALSE.
inline BOOL FailWithLastError(DWORD error)
{
    SetLastError(error);
    return FALSE;
}
