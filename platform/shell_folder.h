// Known folders by their CSIDL (SHGetFolderPathA); the system asks only for
// the common application data folder.
#pragma once

#include "platform/windows_types.h"

#ifdef _WIN32
#include <shlobj.h>
#else
inline constexpr int CSIDL_COMMON_APPDATA = 0x0023;
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;

// Copies the folder's path (at most MAX_PATH bytes with its NUL) into `path`,
// which has room for MAX_PATH. The folder is made when missing, as
// CommonAppDataFolder() makes it. E_INVALIDARG for another folder or a null
// `path`, E_FAIL when the folder cannot be had or its path does not fit.
HRESULT SHGetFolderPathA(void* window, int folder, void* token, DWORD flags, LPSTR path);
#endif
