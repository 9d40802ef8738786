// The bounded wait for an overlapped operation on Windows, where the wait
// with a time-out of the system's own needs a later version than the DLL
// targets: the operation's event is waited for, then its result taken.
#include "platform/overlapped.h"

BOOL GetOverlappedResultWithin(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred, DWORD milliseconds)
{
    const DWORD waited = WaitForSingleObject(overlapped->hEvent, milliseconds);
    if (waited == WAIT_TIMEOUT) {
        SetLastError(WAIT_TIMEOUT);
        return FALSE;
    }
    if (waited != WAIT_OBJECT_0) return FALSE;
    return GetOverlappedResult(file, overlapped, transferred, FALSE);
}
