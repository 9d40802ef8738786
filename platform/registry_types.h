// Value types of the registry and the bounds that a registry file, which is
// outside input, is held to.
#pragma once

#include <cstddef>

#include "platform/windows_types.h"

#ifdef _WIN32
#include <windows.h>
#else
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
#endif

// The system's own limits on names: 255 characters for one key name, 16,383
// for a value name.
inline constexpr size_t kMaxRegistryKeyNameLength = 255;
inline constexpr size_t kMaxRegistryValueNameLength = 16383;
// Key paths deeper than this are refused, as the system refuses them.
inline constexpr size_t kMaxRegistryKeyDepth = 512;
// Values beyond 1 MiB belong in files, not in the registry.
inline constexpr size_t kMaxRegistryValueBytes = 1 << 20;
// A root file larger than this is not one this system wrote: it is refused
// unread rather than parsed into memory.
inline constexpr size_t kMaxRegistryFileBytes = 64 << 20;
// How long a registry call waits for another process's file update before it
// gives up with ERROR_TIMEOUT: updates are a few file writes.
inline constexpr DWORD kRegistryLockTimeoutMs = 10000;
