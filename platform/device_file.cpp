/*
 * Offers still image channels through the Win32 file calls. CreateFileA opens a channel and enters
 * it in the handle table; ReadFile and WriteFile look it up there and hold a shared pointer during
 * the call, so that a CloseHandle meanwhile does not destroy it under them. Calls that have a
 * result end in one helper, which sets the count, the overlapped structure and the last error.
 */
#include "platform/device_file.h"

#include "platform/device_handle_table.h"
#include "platform/last_error.h"
#include "platform/timeout_scale.h"
#include "platform/win32_error.h"

namespace {

// Ends a call that has a result: the octets to *count, the event of
// `overlapped` signalled, and TRUE or FALSE with the last error.
BOOL Finish(StillImageChannel::Result result, LPDWORD count, LPOVERLAPPED overlapped)
{
    if (count) *count = result.count;
    if (overlapped) CompleteOverlapped(*overlapped, result.error, result.count);
    return result.error == ERROR_SUCCESS ? TRUE : FailWithLastError(result.error);
}

}  // namespace

HANDLE CreateFileA(LPCSTR path, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD flags, HANDLE)
{
    if (creation != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::shared_ptr<StillImageChannel> channel;
    LONG error = StillImageChannel::Open(path, (flags & FILE_FLAG_OVERLAPPED) != 0, TimeoutScaleFromEnvironment(),
                                         &channel);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = AddDeviceHandle(channel);
    if (!handle) {
        // With no handle, no caller could close this channel, so it is aborted here. The last
        // error is set afterwards so that the abort cannot overwrite it.
        channel->Abort();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped)
{
    if (read) *read = 0;
    std::shared_ptr<StillImageChannel> channel = FindDeviceHandle(file);
    if (!channel) return FailWithLastError(ERROR_INVALID_HANDLE);
    if (!buffer && size != 0) return FailWithLastError(ERROR_INVALID_PARAMETER);
    // A read without a deadline is taken to give a result, so it is dereferenced unchecked.
    if (!overlapped || !channel->overlapped())
        return Finish(*channel->Read(buffer, size, StillImageChannel::Clock::time_point::max()), read, overlapped);

    // A read must not overtake one that is still pending.
    if (channel->HasPendingRead()) return FailWithLastError(ERROR_BUSY);
    // A deadline of now takes only what can be had at once; an empty answer means the read must be
    // left pending.
    if (auto done = channel->Read(buffer, size, StillImageChannel::Clock::now())) return Finish(*done, read, overlapped);
    // Marked pending and its event reset before the channel gets the structure: completion may
    // follow at once, and a later reset would erase its signal.
    overlapped->Internal = STATUS_PENDING;
    overlapped->InternalHigh = 0;
    if (overlapped->hEvent) overlapped->hEvent->ResetEvent();
    if (!channel->BeginPendingRead({overlapped, buffer, size})) return FailWithLastError(ERROR_BUSY);
    // FALSE with ERROR_IO_PENDING means the read is under way; the buffer and the structure must
    // stay valid until it completes.
    return FailWithLastError(ERROR_IO_PENDING);
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (written) *written = 0;
    std::shared_ptr<StillImageChannel> channel = FindDeviceHandle(file);
    if (!channel) return FailWithLastError(ERROR_INVALID_HANDLE);
    if (!buffer && size != 0) return FailWithLastError(ERROR_INVALID_PARAMETER);
    // Writes have their result within the call, so a given OVERLAPPED is already completed on
    // return.
    return Finish(channel->Write(buffer, size), written, overlapped);
}

BOOL CloseHandle(HANDLE handle)
{
    // Removed from the table before the abort, so that no new call finds a channel being shut
    // down.
    std::shared_ptr<StillImageChannel> channel = RemoveDeviceHandle(handle);
    if (!channel) return FailWithLastError(ERROR_INVALID_HANDLE);
    channel->Abort();
    return TRUE;
}
