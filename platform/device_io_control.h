// Control requests to a device handle. The still-image device knows one:
// IOCTL_SET_TIMEOUT, which the device is asked to agree to and which then
// sets the handle's read and write time-outs.
#pragma once

#include "platform/handle.h"
#include "platform/overlapped.h"
#include "platform/windows_types.h"

// Sets a still-image device's time-outs; the input is three DWORDs in the
// host's order: read, write and event time-out, in seconds.
inline constexpr DWORD IOCTL_SET_TIMEOUT = 0x8000202C;
inline constexpr DWORD kSetTimeoutInputSize = 3 * sizeof(DWORD);

// Sends control `code` with its input to the device and waits for its answer.
// TRUE when the device agreed; FALSE with the device's code
// (ERROR_INVALID_FUNCTION for a code it does not know) or the channel's
// error. No request of the device answers with data: `output` is not
// written and *returned (may be null) is 0. With `overlapped` the request
// still completes before the call returns and its event is signalled.
#ifndef _WIN32
BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID input, DWORD inputSize, LPVOID output, DWORD outputSize,
                     LPDWORD returned, LPOVERLAPPED overlapped);
#endif
