/*
 * Passes a control request to the channel behind a handle, and applies new time-outs to that
 * channel once the request has succeeded.
 */
#include "platform/device_io_control.h"

#include <cstring>

#include "platform/device_handle_table.h"
#include "platform/last_error.h"
#include "platform/win32_error.h"

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID input, DWORD inputSize, LPVOID, DWORD, LPDWORD returned,
                     LPOVERLAPPED overlapped)
{
    if (returned) *returned = 0;
    std::shared_ptr<StillImageChannel> channel = FindDeviceHandle(device);
    if (!channel) return FailWithLastError(ERROR_INVALID_HANDLE);
    if (!input && inputSize != 0) return FailWithLastError(ERROR_INVALID_PARAMETER);
    LONG error = channel->Control(code, {static_cast<const uint8_t*>(input), inputSize});
    // The exact size check guarantees that the copy below finds three whole DWORDs.
    if (error == ERROR_SUCCESS && code == IOCTL_SET_TIMEOUT && inputSize == kSetTimeoutInputSize) {
        DWORD seconds[3];
        std::memcpy(seconds, input, sizeof seconds);
        // Input 5, 10, 15 gives a read time-out of 5 and a write time-out of 10; the third value
        // is not applied here.
        channel->SetTimeouts(seconds[0], seconds[1]);
    }
    if (overlapped) CompleteOverlapped(*overlapped, error, 0);
    return error == ERROR_SUCCESS ? TRUE : FailWithLastError(static_cast<DWORD>(error));
}
