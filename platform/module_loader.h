// The module loader: LoadLibraryA, GetProcAddress and FreeLibrary over dlopen,
// standing in for the operating system's loader. A module's entry point is the
// one symbol it exports beside its documented exports, `DllMain` (see
// dll_entry_points.h): the loader calls it with DLL_PROCESS_ATTACH after the
// module and its static objects are loaded, and with DLL_PROCESS_DETACH before
// they are unloaded, once per load of the module into the process, as the
// system calls a DLL's entry point. A module still loaded when the process
// exits is not detached: the process runs its static objects' destructors as
// it ends, and a detach then could find the lazily built ones gone already
// (they are destroyed before anything registered ahead of them). The loaded
// modules are one table per process, however many modules link this layer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/handle.h"
#include "platform/win32_error.h"
#include "platform/windows_types.h"

#ifdef _WIN32
#include <windows.h>
#else
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
// The generic function pointer, which converts to any function type without a
// warning.
using FARPROC = void (*)();

inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
inline constexpr DWORD DLL_THREAD_ATTACH = 2;
inline constexpr DWORD DLL_THREAD_DETACH = 3;

// The module's handle, its reference counted: the first load attaches it. Null
// with the last error ERROR_MOD_NOT_FOUND when it cannot be loaded, or
// ERROR_DLL_INIT_FAILED when its entry point refused the attach (the module is
// then unloaded again).
HMODULE LoadLibraryA(LPCSTR path);

// The way a host loads a library by its full path so that the library's own
// imports are looked for in its folder, as the COM runtime loads an
// in-process server. Here a library finds what it depends on by its own run
// path whichever way it is loaded, so the flag changes nothing.
inline constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x8;

// LoadLibraryA with `flags` 0 or LOAD_WITH_ALTERED_SEARCH_PATH and no file;
// null with ERROR_INVALID_PARAMETER for any other.
HMODULE LoadLibraryExA(LPCSTR path, HANDLE file, DWORD flags);

// The address of a symbol that the module itself exports, never one of the
// modules it depends on; null with ERROR_PROC_NOT_FOUND otherwise, or with
// ERROR_MOD_NOT_FOUND for a handle that names no loaded module.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

// Drops one reference; the last one detaches and unloads the module. FALSE
// with ERROR_MOD_NOT_FOUND for a handle that names no loaded module.
BOOL FreeLibrary(HMODULE module);

// The loader sends no thread notifications at all, so this only checks the
// handle.
BOOL DisableThreadLibraryCalls(HMODULE module);

inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;

// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS (the one way this loader
// knows), the module that holds the code or data at `name`, however it came
// into the process: loaded by LoadLibraryA, by the system's own loader (a
// plain dlopen, or as the executable's dependency) or the executable itself.
// The handle takes no reference: GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT
// must be given too. FALSE with ERROR_INVALID_PARAMETER for other flags or a
// null `module`, ERROR_MOD_NOT_FOUND when no module holds the address.
BOOL GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* module);

// The full path of a module loaded by LoadLibraryA or named by
// GetModuleHandleExA, as the loader resolved it; empty when the handle names
// no such module.
std::string LoadedModulePath(HMODULE module);
#endif
