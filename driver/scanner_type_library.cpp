// With no binary type library to read, the library's keys are written from
// its description as the system's registration writes them.
#include "driver/scanner_type_library.h"

#include <string>

#include "platform/guid.h"
#include "platform/type_library_registration.h"
#include "toolkit_ids.h"

namespace {

constexpr TypeLibraryDescription kTypeLibrary = {
    LIBID_DRIVERLib, DRIVERLib_VERSION_MAJOR, DRIVERLib_VERSION_MINOR, kScannerTypeLibraryLocale,
    "tavrex_k7 1.0 Type Library"};

}  // namespace

HRESULT RegisterScannerTypeLibrary(const std::filesystem::path& modulePath, RegistrationUndo& undo)
{
    const HRESULT hr = undo.KeepTree(RegistryTextOf("TypeLib\\" + GuidToString(kTypeLibrary.libid)));
    if (FAILED(hr)) return hr;
    const std::string helpFolder = modulePath.parent_path().string();
    return RegisterTypeLibraryKeys(kTypeLibrary, modulePath.c_str(), helpFolder.c_str());
}

HRESULT UnregisterScannerTypeLibrary()
{
    const HRESULT hr = UnregisterTypeLibraryKeys(kTypeLibrary.libid, kTypeLibrary.majorVersion,
                                                 kTypeLibrary.minorVersion, kTypeLibrary.lcid, SYS_WIN64);
    return hr == TYPE_E_REGISTRYACCESS ? S_OK : hr;
}
