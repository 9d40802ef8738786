// The DLL carries its binary type library as resource TYPELIB 1; the
// system's type-library registration reads it from there and writes the
// keys that it describes.
#include "driver/scanner_type_library.h"

#include <windows.h>

#include <oleauto.h>

#include <filesystem>
#include <string>

#include "platform/com_ptr.h"
#include "toolkit_ids.h"

namespace {

// The path in the ANSI code page that the registration was handed, as the
// system's wide text; empty when it does not convert.
std::wstring WidePath(const char* path)
{
    const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide.data(), length) != length) return {};
    wide.resize(static_cast<size_t>(length) - 1);
    return wide;
}

}  // namespace

HRESULT RegisterScannerTypeLibrary(const char* modulePath)
{
    std::wstring path = WidePath(modulePath);
    if (path.empty()) return E_INVALIDARG;
    ComPtr<ITypeLib> library;
    // The library's own resource, named by the module's path alone: resource 1.
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, reinterpret_cast<ITypeLib**>(library.put()));
    if (FAILED(hr)) return hr;
    std::wstring helpFolder = std::filesystem::path(path).parent_path().wstring();
    return RegisterTypeLib(library.get(), path.data(), helpFolder.data());
}

HRESULT UnregisterScannerTypeLibrary()
{
    return UnRegisterTypeLib(LIBID_DRIVERLib, DRIVERLib_VERSION_MAJOR, DRIVERLib_VERSION_MINOR,
                             kScannerTypeLibraryLocale, SYS_WIN64);
}
