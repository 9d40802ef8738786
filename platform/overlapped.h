// Overlapped I/O on device handles: a read that cannot complete at once is
// left pending in its OVERLAPPED and completed by GetOverlappedResult, which
// also signals the OVERLAPPED's event. No thread runs behind the caller's
// back: a pending read makes progress only inside GetOverlappedResult.
#pragma once

#include <cstdint>

#include "platform/event.h"
#include "platform/handle.h"
#include "platform/windows_types.h"

#ifndef _WIN32
using ULONG_PTR = uintptr_t;

// Internal while an operation is in progress.
inline constexpr ULONG_PTR STATUS_PENDING = 0x103;

struct OVERLAPPED {
    ULONG_PTR Internal;      // STATUS_PENDING, or the Win32 code the operation ended with
    ULONG_PTR InternalHigh;  // octets transferred, once complete
    Event* hEvent;           // signalled when the operation completes; may be null
};
using LPOVERLAPPED = OVERLAPPED*;

// The outcome of the operation started with `overlapped` on `file`: TRUE and
// the octets moved in *transferred, or FALSE and the operation's code in the
// last error. With `wait` a pending read is carried through (until data or
// its time-out: ERROR_SEM_TIMEOUT); without, a read that could not complete
// yet gives ERROR_IO_INCOMPLETE. ERROR_INVALID_HANDLE for a handle that is not
// open, ERROR_INVALID_PARAMETER for an OVERLAPPED no operation was started with.
BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait);

// Records that the operation of `overlapped` ended with `error` after moving
// `count` octets, and signals its event; for the device calls.
void CompleteOverlapped(OVERLAPPED& overlapped, LONG error, DWORD count);
#endif
