// Device paths opened as files: CreateFileA, ReadFile, WriteFile and
// CloseHandle for the still-image device. A device path names the
// Unix-domain stream socket that stands in for the device; each open is a
// connection of its own, so several opens of one path coexist.
#pragma once

#include "platform/handle.h"
#include "platform/overlapped.h"
#include "platform/windows_types.h"

#ifndef _WIN32
inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Opens the device at `path` for reading and writing. `creation` must be
// OPEN_EXISTING (a device path is never created: anything else gives
// ERROR_INVALID_PARAMETER); FILE_FLAG_OVERLAPPED in `flags` makes reads that
// cannot complete at once pend. `access`, `shareMode`, `security` and
// `templateFile` do not change what a device open does. INVALID_HANDLE_VALUE
// with the last error of StillImageChannel::Open when it fails; nothing is
// created at `path` either way.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security, DWORD creation,
                   DWORD flags, HANDLE templateFile);

// Reads the device's next transfer, or its first `size` octets (the rest
// waits for the next read). Without `overlapped` (or on a handle opened
// without FILE_FLAG_OVERLAPPED) it waits until data or the read time-out.
// Overlapped: TRUE when it completed at once, or FALSE with ERROR_IO_PENDING,
// and GetOverlappedResult carries it on; one read pends at a time per handle
// (ERROR_BUSY for a second). *read (may be null) gets the octets read when it
// completes here. Errors as StillImageChannel::Read gives them;
// ERROR_INVALID_HANDLE for a handle that is not open.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped);

// Sends `size` octets as one transfer (0 octets: a zero-length transfer) and
// completes before it returns, also with `overlapped`, whose event it then
// signals. *written (may be null) gets the octets sent.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped);

// Closes the handle; an operation waiting on it on another thread ends with
// ERROR_OPERATION_ABORTED. A read left pending and never collected is
// dropped, and its OVERLAPPED is not touched again (its owner may be gone).
// FALSE with ERROR_INVALID_HANDLE when the handle is not open.
BOOL CloseHandle(HANDLE handle);
#endif
