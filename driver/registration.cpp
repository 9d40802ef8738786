#include "driver/registration.h"

#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/component_categories.h"
#include "platform/registry.h"
#include "platform/type_library_registration.h"
#include "toolkit_ids.h"

namespace {

constexpr char kModuleMark[] = "%MODULE%";

// The class key's text as the registration has always written it.
#define QV_SCANNER_CLSID_TEXT "{CC6DDB0E-0ACA-450b-80ED-46061239A3C2}"
constexpr char kClassKey[] = "CLSID\\" QV_SCANNER_CLSID_TEXT;

struct ScriptValue {
    const char* key;    // below HKEY_CLASSES_ROOT
    const char* name;   // null for the key's default value
    const char* text;   // kModuleMark stands for the library's full path
};

constexpr ScriptValue kScript[] = {
    {"QVAiO_tavrex_k7.scanner.1", nullptr, "scanner Class"},
    {"QVAiO_tavrex_k7.scanner.1\\CLSID", nullptr, QV_SCANNER_CLSID_TEXT},
    {"QVAiO_tavrex_k7.scanner", nullptr, "scanner Class"},
    {"QVAiO_tavrex_k7.scanner\\CLSID", nullptr, QV_SCANNER_CLSID_TEXT},
    {"QVAiO_tavrex_k7.scanner\\CurVer", nullptr, "QVAiO_tavrex_k7.scanner.1"},
    {kClassKey, nullptr, "scanner Class"},
    {"CLSID\\" QV_SCANNER_CLSID_TEXT "\\ProgID", nullptr, "QVAiO_tavrex_k7.scanner.1"},
    {"CLSID\\" QV_SCANNER_CLSID_TEXT "\\VersionIndependentProgID", nullptr, "QVAiO_tavrex_k7.scanner"},
    {"CLSID\\" QV_SCANNER_CLSID_TEXT "\\InprocServer32", nullptr, kModuleMark},
    {"CLSID\\" QV_SCANNER_CLSID_TEXT "\\InprocServer32", "ThreadingModel", "Both"},
    {"CLSID\\" QV_SCANNER_CLSID_TEXT "\\TypeLib", nullptr, "{11D6E6DC-4A96-4cb0-80B5-651CD547630D}"},
};

// Removed whole at unregistration; HKEY_CLASSES_ROOT\CLSID itself is shared
// by every class and stays.
constexpr const char* kScriptKeys[] = {SCANNER_PROGID, SCANNER_VERSION_INDEPENDENT_PROGID, kClassKey};

#undef QV_SCANNER_CLSID_TEXT

constexpr CATID kImplementedCategories[] = {
    {0xF2A5E1D0, 0xF075, 0x4A3B, {0x9D, 0x2F, 0x90, 0x8B, 0x3B, 0xFE, 0x2D, 0xD2}},
    {0xA2D2C384, 0x2021, 0x4105, {0xB2, 0xA5, 0x13, 0x31, 0x3F, 0xEC, 0x17, 0x89}},
    {0x3A10D4E3, 0x3AFF, 0x469F, {0x92, 0xEE, 0x1C, 0x01, 0x3F, 0x0E, 0xB9, 0x92}},
};

constexpr LCID kTypeLibraryLocale = 0x409;
constexpr TypeLibraryDescription kTypeLibrary = {
    LIBID_DRIVERLib, DRIVERLib_VERSION_MAJOR, DRIVERLib_VERSION_MINOR, kTypeLibraryLocale,
    "tavrex_k7 1.0 Type Library"};

HRESULT FromStatus(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

HRESULT RunScript(const char* modulePath)
{
    for (const ScriptValue& value : kScript) {
        const std::string text = std::string_view(value.text) == kModuleMark ? modulePath : value.text;
        const LSTATUS status = RegSetKeyValueA(HKEY_CLASSES_ROOT, value.key, value.name, REG_SZ, text.c_str(),
                                               static_cast<DWORD>(text.size() + 1));
        if (status != ERROR_SUCCESS) return FromStatus(status);
    }
    return S_OK;
}

HRESULT RemoveScript()
{
    for (const char* key : kScriptKeys) {
        const LSTATUS status = RegDeleteTreeA(HKEY_CLASSES_ROOT, key);
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return FromStatus(status);
    }
    return S_OK;
}

}  // namespace

HRESULT RegisterScannerServer(const char* modulePath)
{
    if (!modulePath || !*modulePath) return E_UNEXPECTED;
    HRESULT hr = RunScript(modulePath);
    if (SUCCEEDED(hr))
        hr = RegisterClassImplCategories(CLSID_scanner, std::size(kImplementedCategories), kImplementedCategories);
    if (SUCCEEDED(hr)) {
        const std::string helpFolder = std::filesystem::path(modulePath).parent_path().string();
        hr = RegisterTypeLib(kTypeLibrary, modulePath, helpFolder.c_str());
    }
    return hr;
}

HRESULT UnregisterScannerServer()
{
    HRESULT hr =
        UnRegisterClassImplCategories(CLSID_scanner, std::size(kImplementedCategories), kImplementedCategories);
    if (SUCCEEDED(hr)) hr = RemoveScript();
    if (SUCCEEDED(hr))
        hr = UnRegisterTypeLib(kTypeLibrary.libid, kTypeLibrary.majorVersion, kTypeLibrary.minorVersion,
                               kTypeLibrary.lcid, SYS_WIN64);
    return hr;
}
