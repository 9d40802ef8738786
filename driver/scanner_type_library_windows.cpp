// The DLL carries its binary type library as resource TYPELIB 1; the
// system's type-library registration reads it from there, by the module's
// wide path, and writes the keys that it describes: the library's own and
// those of the interfaces it describes, which are kept whole before it runs,
// since it says nothing of what it changes.
#include "driver/scanner_type_library.h"

#include <windows.h>

#include <oleauto.h>

#include <cwchar>
#include <iterator>
#include <string>

#include "platform/com_ptr.h"
#include "platform/guid.h"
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

// The identifier of the library; of its type at `index`.
HRESULT LibraryGuid(ITypeLib* library, GUID& guid)
{
    TLIBATTR* attributes = nullptr;
    const HRESULT hr = library->GetLibAttr(&attributes);
    if (FAILED(hr)) return hr;
    guid = attributes->guid;
    library->ReleaseTLibAttr(attributes);
    return S_OK;
}

HRESULT TypeGuid(ITypeLib* library, UINT index, GUID& guid)
{
    ComPtr<ITypeInfo> type;
    HRESULT hr = library->GetTypeInfo(index, reinterpret_cast<ITypeInfo**>(type.put()));
    TYPEATTR* attributes = nullptr;
    if (SUCCEEDED(hr)) hr = type->GetTypeAttr(&attributes);
    if (FAILED(hr)) return hr;
    guid = attributes->guid;
    type->ReleaseTypeAttr(attributes);
    return S_OK;
}

HRESULT KeepKeyOf(RegistrationUndo& undo, const char* folder, const GUID& guid)
{
    return undo.KeepTree(RegistryTextOf(std::string(folder) + "\\" + GuidToString(guid)));
}

// TypeLib\{library} and Interface\{interface} of each interface it describes.
HRESULT KeepRegisteredKeys(ITypeLib* library, RegistrationUndo& undo)
{
    GUID guid{};
    HRESULT hr = LibraryGuid(library, guid);
    if (SUCCEEDED(hr)) hr = KeepKeyOf(undo, "TypeLib", guid);
    for (UINT i = 0; SUCCEEDED(hr) && i < library->GetTypeInfoCount(); ++i) {
        TYPEKIND kind = TKIND_MAX;
        hr = library->GetTypeInfoType(i, &kind);
        if (FAILED(hr) || (kind != TKIND_INTERFACE && kind != TKIND_DISPATCH)) continue;
        hr = TypeGuid(library, i, guid);
        if (SUCCEEDED(hr)) hr = KeepKeyOf(undo, "Interface", guid);
    }
    return hr;
}

}  // namespace

HRESULT RegisterScannerTypeLibrary(const std::filesystem::path& modulePath, RegistrationUndo& undo)
{
    std::wstring path = modulePath.native();
    ComPtr<ITypeLib> library;
    // The library's own resource, named by the module's path alone: resource 1.
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, reinterpret_cast<ITypeLib**>(library.put()));
    if (SUCCEEDED(hr)) hr = KeepRegisteredKeys(library.get(), undo);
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
