// The registry: three roots (machine, current user, classes) behind the calls
// the system makes, with the results callers test for. Each root is a REGEDIT4
// file in StateFolder()/registry/; every call reads the file under a file lock
// and a call that changes it writes it back atomically before it returns, so
// the next call in any process sees the change.
#pragma once

#include <cstdint>
#ifndef _WIN32
#include <filesystem>
#endif

#include "platform/registry_types.h"
#include "platform/win32_error.h"
#include "platform/windows_types.h"

#ifdef _WIN32
#include <windows.h>
#else
struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002));

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Every call answers ERROR_INVALID_HANDLE for a handle that is neither a root
// nor open, ERROR_KEY_DELETED when the open key has been deleted since,
// ERROR_REGISTRY_CORRUPT when the root's file is not one this registry can
// read (the file is then left alone), ERROR_REGISTRY_IO_FAILED when the
// system failed to read it, ERROR_TIMEOUT when another writer held the
// registry too long (a reader never waits: it reads the file as the last
// writer left it, whole), and ERROR_ACCESS_DENIED when the handle was opened
// without the access the call needs, or when the registry folder or its lock
// file is not this user's alone (another account's, open to others to write,
// or a symbolic link).

// Opens an existing key below `key` ("" or null: `key` itself) with `access`;
// ERROR_FILE_NOT_FOUND when it does not exist. *result is null on failure.
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);

// Opens the key, creating it and missing parents; *disposition (may be null)
// tells REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                        void* security, PHKEY result, LPDWORD disposition);

// Reads a value (null or "" names the default value). *type gets the stored
// type. With `data` null, *dataSize gets the stored byte count. With a buffer
// smaller than the value: ERROR_MORE_DATA, *dataSize the needed count, buffer
// untouched. Otherwise the stored bytes exactly, with no NUL added, and their
// count. ERROR_FILE_NOT_FOUND when there is no such value.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, BYTE* data, LPDWORD dataSize);

// Stores exactly `dataSize` bytes under `type`; ERROR_INVALID_PARAMETER past
// the value bounds or for a name with a control character (as for key names
// in RegCreateKeyExA and RegOpenKeyExA).
LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);

// The name of subkey `index` in the order of the names ignoring case:
// *nameLength in: the buffer's size with room for the NUL; out: the length.
// ERROR_MORE_DATA when the name does not fit, ERROR_NO_MORE_ITEMS past the last.
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD reserved, LPSTR keyClass,
                      LPDWORD classLength, void* lastWriteTime);

// Value `index` in the order the values were first set: its name as in
// RegEnumKeyExA, its type and its data as in RegQueryValueExA.
LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameLength, LPDWORD reserved,
                      LPDWORD type, BYTE* data, LPDWORD dataSize);

// ERROR_FILE_NOT_FOUND when there is no such value.
LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName);

// Deletes the subkey and its values when it has no subkeys of its own;
// ERROR_ACCESS_DENIED when it has, ERROR_FILE_NOT_FOUND when it is missing.
LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey);

// Opens or creates the subkey ("" or null: `key` itself) and stores the value
// in it, as RegSetValueExA does.
LSTATUS RegSetKeyValueA(HKEY key, LPCSTR subKey, LPCSTR valueName, DWORD type, const void* data, DWORD dataSize);

// Deletes the subkey with everything below it; with `subKey` null, everything
// below `key` and its values, the key itself staying.
LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey);

// Closes an open key; the roots need no closing.
LSTATUS RegCloseKey(HKEY key);
#endif

#ifndef _WIN32
// The file that holds root `root` (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER or
// HKEY_LOCAL_MACHINE), for a message that names what could not be read;
// empty for any other handle.
std::filesystem::path RegistryRootFile(HKEY root);
#endif
