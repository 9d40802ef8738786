#include "driver/module_path.h"

#include <windows.h>

#include <string>

#include "driver/module_path_room.h"

namespace {

// The path's short form when it is too long for a room of MAX_PATH and the
// file system keeps a short one that fits; else the path itself.
std::wstring LoadablePath(const std::wstring& path)
{
    if (path.size() < MAX_PATH) return path;
    std::wstring shortPath(MAX_PATH, L'\0');
    const DWORD length = GetShortPathNameW(path.c_str(), shortPath.data(), MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return path;
    shortPath.resize(length);
    return shortPath;
}

}  // namespace

std::filesystem::path ModulePathOf(const void* address)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return {};
    // A room is big enough once the path leaves a unit of it free.
    std::wstring path;
    for (DWORD room = MAX_PATH; room != 0; room = NextModulePathRoom(room)) {
        path.resize(room);
        const DWORD length = GetModuleFileNameW(module, path.data(), room);
        if (length == 0) return {};
        if (length < room) {
            path.resize(length);
            return std::filesystem::path(LoadablePath(path));
        }
    }
    return {};
}
