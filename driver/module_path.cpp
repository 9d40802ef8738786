/*
 * Asks the loader which module covers an address and returns its file path, or an empty path when
 * a lookup fails or the path doesn't fit.
 */
#include "driver/module_path.h"

#include <climits>

#include "platform/module_file_name.h"

std::filesystem::path ModulePathOf(const void* address)
{
    HMODULE module = nullptr;
    // The lookup takes no reference, so nothing has to be released.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module))
        return {};
    char path[PATH_MAX];
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    // A cut path would name another file.
    if (length == 0 || length >= sizeof path) return {};
    return std::filesystem::path(std::string(path, length));
}
