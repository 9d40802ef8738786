// The driver library loaded as the COM runtime loads an in-process server: by
// its full path, written with the system's own separators, and with its
// folder searched for what it imports.
#pragma once

#include <filesystem>
#include <string>

#include "platform/module_loader.h"

// `path` as the system writes it.
inline std::string SystemModulePath(const char* path) { return std::filesystem::path(path).make_preferred().string(); }

// Null, with the loader's last error, when it cannot be loaded.
inline HMODULE LoadDriverLibrary(const char* path)
{
    return LoadLibraryExA(SystemModulePath(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
