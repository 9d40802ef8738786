// Overlapped I/O on device handles. On Linux a read that cannot complete at
// once is left pending in its OVERLAPPED and completed by
// GetOverlappedResult, which also signals the OVERLAPPED's event. No thread
// runs behind the caller's back: a pending read makes progress only inside
// GetOverlappedResult and GetOverlappedResultWithin.
#pragma once

#include <cstdint>

#include "platform/event.h"
#include "platform/handle.h"
#include "platform/last_error.h"
#include "platform/wait_result.h"
#include "platform/win32_error.h"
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

// Cancels the read pending with `overlapped` on `file` (with null, whichever
// is pending): it ends with ERROR_OPERATION_ABORTED, having taken nothing, and
// GetOverlappedResult reports that. FALSE with ERROR_NOT_FOUND when no such
// read is pending (it had ended already), ERROR_INVALID_HANDLE for a handle
// that is not open.
BOOL CancelIoEx(HANDLE file, LPOVERLAPPED overlapped);

// Records that the operation of `overlapped` ended with `error` after moving
// `count` octets, and signals its event; for the device calls.
void CompleteOverlapped(OVERLAPPED& overlapped, LONG error, DWORD count);
#endif

// GetOverlappedResult that waits at most `milliseconds` (INFINITE: as long as
// the operation takes) for the operation to end: FALSE with WAIT_TIMEOUT in
// the last error while it is still running, and then it is still the
// caller's to cancel and wait for. The OVERLAPPED must carry an event of its
// own (a manual-reset one on Windows, which the operation's start resets).
BOOL GetOverlappedResultWithin(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred, DWORD milliseconds);

// One overlapped request on `file`, started by `start(OVERLAPPED*)` (a
// ReadFile, WriteFile or DeviceIoControl that returns its BOOL) with an
// OVERLAPPED and event of its own, and waited for at most `milliseconds`:
// TRUE, or FALSE with the reason in the last error (ERROR_SEM_TIMEOUT when
// the wait ran out); *moved gets the octets moved either way. A request
// still running at the end of the wait is cancelled and waited for, since
// until it ends the system may still write into its buffer; one that ended
// meanwhile keeps what it moved.
template <class Start>
BOOL RunOverlapped(HANDLE file, DWORD milliseconds, DWORD* moved, Start start)
{
    *moved = 0;
    Event event(Event::Reset::Manual, false);
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.ForOverlapped();
    if (!start(&overlapped) && GetLastError() != static_cast<DWORD>(ERROR_IO_PENDING)) return FALSE;
    if (GetOverlappedResultWithin(file, &overlapped, moved, milliseconds)) return TRUE;
    if (GetLastError() != static_cast<DWORD>(WAIT_TIMEOUT)) return FALSE;
    CancelIoEx(file, &overlapped);
    if (GetOverlappedResult(file, &overlapped, moved, TRUE)) return TRUE;
    if (GetLastError() == static_cast<DWORD>(ERROR_OPERATION_ABORTED)) SetLastError(ERROR_SEM_TIMEOUT);
    return FALSE;
}
