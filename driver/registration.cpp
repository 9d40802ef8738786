#include "driver/registration.h"

#include <iterator>
#include <optional>
#include <string>

#include "driver/registry_script.h"
#include "driver/scanner_registry_script.h"
#include "driver/scanner_type_library.h"
#include "platform/component_categories.h"
#include "platform/registry.h"
#include "toolkit_ids.h"

namespace {

constexpr CATID kImplementedCategories[] = {
    {0xF2A5E1D0, 0xF075, 0x4A3B, {0x9D, 0x2F, 0x90, 0x8B, 0x3B, 0xFE, 0x2D, 0xD2}},
    {0xA2D2C384, 0x2021, 0x4105, {0xB2, 0xA5, 0x13, 0x31, 0x3F, 0xEC, 0x17, 0x89}},
    {0x3A10D4E3, 0x3AFF, 0x469F, {0x92, 0xEE, 0x1C, 0x01, 0x3F, 0x0E, 0xB9, 0x92}},
};

HRESULT FromStatus(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

// The value's text with the module's path in place of every mark. The
// script's texts are ASCII (its parser refuses any other byte).
RegistryText ValueText(std::string_view text, const std::filesystem::path& modulePath)
{
    RegistryText value;
    size_t from = 0;
    for (size_t mark; (mark = text.find(kRegistryScriptModuleMark, from)) != std::string_view::npos;
         from = mark + kRegistryScriptModuleMark.size())
        value += RegistryTextOf(text.substr(from, mark - from)) + modulePath.native();
    return value + RegistryTextOf(text.substr(from));
}

// Stores the text with its NUL: on Windows through the wide call, since the
// module's path need not fit the ANSI code page.
LSTATUS SetText(const RegistryText& key, const RegistryText& name, const RegistryText& text)
{
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(RegistryText::value_type));
#ifdef _WIN32
    return RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), name.empty() ? nullptr : name.c_str(), REG_SZ,
                           text.c_str(), bytes);
#else
    return RegSetKeyValueA(HKEY_CLASSES_ROOT, key.c_str(), name.empty() ? nullptr : name.c_str(), REG_SZ,
                           text.c_str(), bytes);
#endif
}

std::optional<RegistryScript> ScannerRegistryScript()
{
    const std::optional<std::string_view> text = ScannerRegistryScriptText();
    return text ? ParseRegistryScript(*text) : std::nullopt;
}

// A script that the module does not carry whole is no script this driver
// wrote: nothing is read from it.
constexpr HRESULT kNoScript = E_UNEXPECTED;

HRESULT RunScript(const std::filesystem::path& modulePath, RegistrationUndo& undo)
{
    const std::optional<RegistryScript> script = ScannerRegistryScript();
    if (!script) return kNoScript;
    for (const RegistryScriptValue& value : script->values) {
        const RegistryText key = RegistryTextOf(value.key);
        const RegistryText name = RegistryTextOf(value.name);
        const HRESULT hr = undo.KeepValue(key, name);
        if (FAILED(hr)) return hr;
        const LSTATUS status = SetText(key, name, ValueText(value.text, modulePath));
        if (status != ERROR_SUCCESS) return FromStatus(status);
    }
    return S_OK;
}

// The category manager says nothing of what it creates: each category's key
// and the keys above it are kept first.
HRESULT RegisterCategories(const std::filesystem::path&, RegistrationUndo& undo)
{
    for (const CATID& category : kImplementedCategories) {
        const std::string key = ClassImplCategoriesKey(CLSID_scanner) + "\\" + GuidToString(category);
        const HRESULT hr = undo.KeepKey(RegistryTextOf(key));
        if (FAILED(hr)) return hr;
    }
    return RegisterClassImplCategories(CLSID_scanner, std::size(kImplementedCategories), kImplementedCategories);
}

HRESULT RemoveScript()
{
    const std::optional<RegistryScript> script = ScannerRegistryScript();
    if (!script) return kNoScript;
    for (const std::string& key : script->removedKeys) {
        const LSTATUS status = RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return FromStatus(status);
    }
    return S_OK;
}

}  // namespace

const std::array<RegistrationStep, 3> kScannerRegistrationSteps = {RunScript, RegisterCategories,
                                                                   RegisterScannerTypeLibrary};

HRESULT RegisterScannerServer(const std::filesystem::path& modulePath)
{
    return RunRegistrationSteps(modulePath, kScannerRegistrationSteps);
}

HRESULT RunRegistrationSteps(const std::filesystem::path& modulePath, std::span<const RegistrationStep> steps)
{
    if (modulePath.empty()) return E_UNEXPECTED;
    RegistrationUndo undo;
    for (const RegistrationStep step : steps) {
        const HRESULT hr = step(modulePath, undo);
        if (FAILED(hr)) {
            // The caller sees the step that failed; what the undoing meets
            // is not its concern.
            undo.PutBack();
            return hr;
        }
    }
    return S_OK;
}

HRESULT UnregisterScannerServer()
{
    const HRESULT steps[] = {
        UnRegisterClassImplCategories(CLSID_scanner, std::size(kImplementedCategories), kImplementedCategories),
        RemoveScript(),
        UnregisterScannerTypeLibrary(),
    };
    for (const HRESULT hr : steps)
        if (FAILED(hr)) return hr;
    return S_OK;
}
