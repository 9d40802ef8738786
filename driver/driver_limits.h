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
// A device instance's key name: four digits and the NUL.
inline constexpr size_t kInstanceNameRoom = 5;
// Texts of the device data and settings keys, each with its NUL.
inline constexpr size_t kSettingTextRoom = 260;
inline constexpr size_t kAddressTextRoom = 80;
inline constexpr size_t kPortNumberRoom = 8;
// How long the rediscovery waits for a network device store that is still
// being prepared: one pause, as devices have always been found.
inline constexpr DWORD kNetDeviceStoreTimeoutMs = 0;
inline constexpr DWORD kNetDeviceStorePauseMs = 200;
