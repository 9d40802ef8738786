// The bounds of the COM object: the rooms that device names and registry texts
// are read into, and the waits it makes.
#pragma once

#include <cstddef>

#include "platform/windows_types.h"

// A device name and its terminating NUL: a longer name is refused before a
// session reference is taken.
inline constexpr size_t kDeviceNameRoom = 260;
// The I/O name found at a session's first open, with its NUL.
inline constexpr size_t kIODevNameRoom = 260;
// Texts of the device data and settings keys, each with its NUL.
inline constexpr size_t kSettingTextRoom = 260;
// A device instance's key name and its NUL: installations make four digits,
// but a longer name is kept whole, since the learnt capabilities and the
// per-user settings both name the instance by it and a cut name would be
// another instance's. A name that the enumeration cannot hand out in this
// room is no instance the driver matches.
inline constexpr size_t kInstanceNameRoom = kSettingTextRoom;
inline constexpr size_t kAddressTextRoom = 80;
// The registry script: a table of a dozen keys takes a kilobyte; a resource
// of more is no script of this driver's.
inline constexpr size_t kMaxRegistryScriptBytes = 64 * 1024;
inline constexpr size_t kPortNumberRoom = 8;
// How long the rediscovery waits for a network device store that is still
// being prepared: one pause, as devices have always been found.
inline constexpr DWORD kNetDeviceStoreTimeoutMs = 0;
inline constexpr DWORD kNetDeviceStorePauseMs = 200;
// Successful reads of no bytes in a row that ReadScanEx passes over: one, so
// that the call which reports the end of a page after an empty end-of-page
// packet happens, and no more, so that a client that keeps answering nothing
// cannot hold the host for ever.
inline constexpr int kMaxEmptyReads = 1;
// Rows the pipeline may produce beyond the device's line count at the end of
// a page; a larger count is no excess of that kind and is kept.
inline constexpr int32_t kMaxExcessLines = 15;
