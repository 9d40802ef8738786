#include "driver/registration.h"

#include <iterator>
#include <string>
#include <string_view>

#include "driver/scanner_type_library.h"
#include "platform/component_categories.h"
#include "platform/registry.h"
#include "toolkit_ids.h"

namespace {

constexpr char kModuleMark[] = "%MODULE%";

// The class's and the type library's texts as the registration has always
// written them.
constexpr char kClassText[] = "{CC6DDB0E-0ACA-450b-80ED-46061239A3C2}";
constexpr char kTypeLibraryText[] = "{11D6E6DC-4A96-4cb0-80B5-651CD547630D}";
const std::string kClassKey = std::string("CLSID\\") + kClassText;

struct ScriptValue {
    std::string key;     // below HKEY_CLASSES_ROOT
    const char* name;    // null for the key's default value
    const char* text;    // kModuleMark stands for the library's full path
};

const ScriptValue kScript[] = {
    {SCANNER_PROGID, nullptr, "scanner Class"},
    {std::string(SCANNER_PROGID) + "\\CLSID", nullptr, kClassText},
    {SCANNER_VERSION_INDEPENDENT_PROGID, nullptr, "scanner Class"},
    {std::string(SCANNER_VERSION_INDEPENDENT_PROGID) + "\\CLSID", nullptr, kClassText},
    {std::string(SCANNER_VERSION_INDEPENDENT_PROGID) + "\\CurVer", nullptr, SCANNER_PROGID},
    {kClassKey, nullptr, "scanner Class"},
    {kClassKey + "\\ProgID", nullptr, SCANNER_PROGID},
    {kClassKey + "\\VersionIndependentProgID", nullptr, SCANNER_VERSION_INDEPENDENT_PROGID},
    {kClassKey + "\\InprocServer32", nullptr, kModuleMark},
    {kClassKey + "\\InprocServer32", "ThreadingModel", "Both"},
    {kClassKey + "\\TypeLib", nullptr, kTypeLibraryText},
};

// Removed whole at unregistration; HKEY_CLASSES_ROOT\CLSID itself is shared
// by every class and stays.
const std::string kScriptKeys[] = {SCANNER_PROGID, SCANNER_VERSION_INDEPENDENT_PROGID, kClassKey};

constexpr CATID kImplementedCategories[] = {
    {0xF2A5E1D0, 0xF075, 0x4A3B, {0x9D, 0x2F, 0x90, 0x8B, 0x3B, 0xFE, 0x2D, 0xD2}},
    {0xA2D2C384, 0x2021, 0x4105, {0xB2, 0xA5, 0x13, 0x31, 0x3F, 0xEC, 0x17, 0x89}},
    {0x3A10D4E3, 0x3AFF, 0x469F, {0x92, 0xEE, 0x1C, 0x01, 0x3F, 0x0E, 0xB9, 0x92}},
};

HRESULT FromStatus(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

HRESULT RunScript(const char* modulePath)
{
    for (const ScriptValue& value : kScript) {
        const std::string text = std::string_view(value.text) == kModuleMark ? modulePath : value.text;
        const LSTATUS status = RegSetKeyValueA(HKEY_CLASSES_ROOT, value.key.c_str(), value.name, REG_SZ, text.c_str(),
                                               static_cast<DWORD>(text.size() + 1));
        if (status != ERROR_SUCCESS) return FromStatus(status);
    }
    return S_OK;
}

HRESULT RemoveScript()
{
    for (const std::string& key : kScriptKeys) {
        const LSTATUS status = RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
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
    if (SUCCEEDED(hr)) hr = RegisterScannerTypeLibrary(modulePath);
    return hr;
}

HRESULT UnregisterScannerServer()
{
    HRESULT hr =
        UnRegisterClassImplCategories(CLSID_scanner, std::size(kImplementedCategories), kImplementedCategories);
    if (SUCCEEDED(hr)) hr = RemoveScript();
    if (SUCCEEDED(hr)) hr = UnregisterScannerTypeLibrary();
    return hr;
}
