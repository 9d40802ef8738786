/*
 * Carries pending device reads to their end on the calling thread. Both result calls go through
 * Outcome and differ only in their deadline and in the code given while the read still runs.
 * Outcome reads from the channel, ends the pending read and records the result in the OVERLAPPED;
 * cancelling takes the last two steps without reading.
 */
#include "platform/overlapped.h"

#include <chrono>

#include "platform/device_handle_table.h"
#include "platform/last_error.h"
#include "platform/wait_result.h"
#include "platform/win32_error.h"

namespace {

// The operation's outcome once a pending read has been given until
// `giveUpAt` to complete; `stillRunning` is the last error while it has not.
BOOL Outcome(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred, StillImageChannel::Clock::time_point giveUpAt,
             DWORD stillRunning)
{
    if (transferred) *transferred = 0;
    if (!overlapped) return FailWithLastError(ERROR_INVALID_PARAMETER);
    std::shared_ptr<StillImageChannel> channel = FindDeviceHandle(file);
    if (!channel) return FailWithLastError(ERROR_INVALID_HANDLE);
    if (auto pending = channel->PendingReadOf(overlapped)) {
        auto done = channel->Read(pending->buffer, pending->size, giveUpAt);
        // The read is not ended here, so a later call can take it up again or cancel it.
        if (!done) return FailWithLastError(stillRunning);
        channel->EndPendingRead();
        CompleteOverlapped(*overlapped, done->error, done->count);
    }
    // Marked pending, yet the channel holds no such read, so there is nothing to carry through.
    if (overlapped->Internal == STATUS_PENDING) return FailWithLastError(ERROR_INVALID_PARAMETER);
    // Set ahead of the error check, so a failed operation also reports its count.
    if (transferred) *transferred = static_cast<DWORD>(overlapped->InternalHigh);
    if (overlapped->Internal != ERROR_SUCCESS) return FailWithLastError(static_cast<DWORD>(overlapped->Internal));
    return TRUE;
}

}  // namespace

void CompleteOverlapped(OVERLAPPED& overlapped, LONG error, DWORD count)
{
    // The step through DWORD stops sign extension: -1 is stored as 0xFFFFFFFF, not as a 64-bit -1.
    overlapped.Internal = static_cast<ULONG_PTR>(static_cast<DWORD>(error));
    overlapped.InternalHigh = count;
    // Signalled last, so a woken waiter finds both fields filled in.
    if (overlapped.hEvent) overlapped.hEvent->Set();
}

BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait)
{
    using Clock = StillImageChannel::Clock;
    return Outcome(file, overlapped, transferred, wait ? Clock::time_point::max() : Clock::now(), ERROR_IO_INCOMPLETE);
}

BOOL GetOverlappedResultWithin(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred, DWORD milliseconds)
{
    using Clock = StillImageChannel::Clock;
    const Clock::time_point giveUpAt =
        milliseconds == INFINITE ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(milliseconds);
    return Outcome(file, overlapped, transferred, giveUpAt, WAIT_TIMEOUT);
}

BOOL CancelIoEx(HANDLE file, LPOVERLAPPED overlapped)
{
    std::shared_ptr<StillImageChannel> channel = FindDeviceHandle(file);
    if (!channel) return FailWithLastError(ERROR_INVALID_HANDLE);
    std::optional<StillImageChannel::PendingRead> pending = channel->PendingReadOf(overlapped);
    if (!pending) return FailWithLastError(ERROR_NOT_FOUND);
    channel->EndPendingRead();
    // Taken from the pending record, since the argument may be null.
    CompleteOverlapped(*pending->overlapped, ERROR_OPERATION_ABORTED, 0);
    return TRUE;
}
