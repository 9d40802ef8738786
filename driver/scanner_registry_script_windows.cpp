// The script is read from the DLL's own resources: the module that holds
// this code.
#include "driver/scanner_registry_script.h"

#include <windows.h>

#include "driver/driver_limits.h"

namespace {

// The resource's id and type, as driver/qvaio_driver.rc names it.
constexpr WORD kScannerRegistryScriptId = 101;
constexpr wchar_t kRegistryScriptType[] = L"REGISTRY";

}  // namespace

std::optional<std::string_view> ScannerRegistryScriptText()
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ScannerRegistryScriptText), &self))
        return std::nullopt;
    HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(kScannerRegistryScriptId), kRegistryScriptType);
    if (!found) return std::nullopt;
    const DWORD size = SizeofResource(self, found);
    HGLOBAL loaded = LoadResource(self, found);
    const void* text = loaded ? LockResource(loaded) : nullptr;
    if (!text || size > kMaxRegistryScriptBytes) return std::nullopt;
    // A module's resources stay mapped while it is loaded; nothing to free.
    return std::string_view(static_cast<const char*>(text), size);
}
