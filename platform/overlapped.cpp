#include "platform/overlapped.h"

#include "platform/device_handle_table.h"
#include "platform/last_error.h"
#include "platform/win32_error.h"

void CompleteOverlapped(OVERLAPPED& overlapped, LONG error, DWORD count)
{
    overlapped.Internal = static_cast<ULONG_PTR>(static_cast<DWORD>(error));
    overlapped.InternalHigh = count;
    if (overlapped.hEvent) overlapped.hEvent->Set();
}

BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait)
{
    if (transferred) *transferred = 0;
    if (!overlapped) return FailWithLastError(ERROR_INVALID_PARAMETER);
    std::shared_ptr<StillImageChannel> channel = FindDeviceHandle(file);
    if (!channel) return FailWithLastError(ERROR_INVALID_HANDLE);
    if (auto pending = channel->PendingReadOf(overlapped)) {
        auto how = wait ? StillImageChannel::Wait::UntilTimeout : StillImageChannel::Wait::None;
        auto done = channel->Read(pending->buffer, pending->size, how);
        if (!done) return FailWithLastError(ERROR_IO_INCOMPLETE);
        channel->EndPendingRead();
        CompleteOverlapped(*overlapped, done->error, done->count);
    }
    if (overlapped->Internal == STATUS_PENDING) return FailWithLastError(ERROR_INVALID_PARAMETER);
    if (transferred) *transferred = static_cast<DWORD>(overlapped->InternalHigh);
    if (overlapped->Internal != ERROR_SUCCESS) return FailWithLastError(static_cast<DWORD>(overlapped->Internal));
    return TRUE;
}
