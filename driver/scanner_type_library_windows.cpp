// The DLL carries its binary type library as resource TYPELIB 1; the
// system's type-library registration reads it from there, by the module's
// wide path, and writes the keys that it describes.
#include "driver/scanner_type_library.h"

#include <windows.h>

#include <oleauto.h>

#include <cwchar>
#include <iterator>
#include <string>

#include "platform/com_ptr.h"
#include "toolkit_ids.h"

namespace {

// The system's unregistration refuses a library that is not registered with
// E_INVALIDARG, which also stands for other faults: the key of the library's
// version, locale and platform is looked for first.
bool IsRegistered()
{
    wchar_t libid[40];
    // Without the key's name the system is asked, and answers for itself.
    if (!StringFromGUID2(LIBID_DRIVERLib, libid, std::size(libid))) return true;
    wchar_t path[96];
    std::swprintf(path, std::size(path), L"TypeLib\\%ls\\%x.%x\\%lx\\win64", libid, DRIVERLib_VERSION_MAJOR,
                  DRIVERLib_VERSION_MINOR, static_cast<unsigned long>(kScannerTypeLibraryLocale));
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

}  // namespace

HRESULT RegisterScannerTypeLibrary(const std::filesystem::path& modulePath)
{
    std::wstring path = modulePath.native();
    ComPtr<ITypeLib> library;
    // The library's own resource, named by the module's path alone: resource 1.
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, reinterpret_cast<ITypeLib**>(library.put()));
    if (FAILED(hr)) return hr;
    std::wstring helpFolder = modulePath.parent_path().native();
    return RegisterTypeLib(library.get(), path.data(), helpFolder.data());
}

HRESULT UnregisterScannerTypeLibrary()
{
    if (!IsRegistered()) return S_OK;
    return UnRegisterTypeLib(LIBID_DRIVERLib, DRIVERLib_VERSION_MAJOR, DRIVERLib_VERSION_MINOR,
                             kScannerTypeLibraryLocale, SYS_WIN64);
}
