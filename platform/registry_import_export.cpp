#include "platform/registry_import_export.h"

#include <vector>

#include "platform/registry_store.h"
#include "platform/registry_text.h"

namespace {

struct RootName {
    const char* full;
    const char* shortName;
    HKEY handle;
};

const RootName kRootNames[] = {
    {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},
    {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
    {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},
};

const char* fullRootName(HKEY root)
{
    for (const RootName& r : kRootNames)
        if (r.handle == root) return r.full;
    return "";
}

// Closes the key when the scope ends.
struct KeyHolder {
    HKEY key = nullptr;
    ~KeyHolder()
    {
        if (key) RegCloseKey(key);
    }
};

LSTATUS applyKey(const RegistryTextKey& section)
{
    std::string below;
    HKEY root = SplitRootedRegistryPath(section.path, below);
    if (!root) return ERROR_INVALID_PARAMETER;
    if (section.remove) {
        LSTATUS rc = RegDeleteTreeA(root, below.c_str());
        return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
    }
    KeyHolder key;
    LSTATUS rc = RegCreateKeyExA(root, below.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                 &key.key, nullptr);
    for (const RegistryTextValue& v : section.values) {
        if (rc != ERROR_SUCCESS) break;
        if (v.remove) {
            rc = RegDeleteValueA(key.key, v.name.c_str());
            if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
        } else {
            rc = RegSetValueExA(key.key, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
        }
    }
    return rc;
}

LSTATUS collect(HKEY key, const std::string& path, std::vector<RegistryTextKey>& out)
{
    RegistryTextKey section;
    section.path = path;
    for (DWORD i = 0;; ++i) {
        std::string name(kMaxRegistryValueNameLength + 1, '\0');
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD type = 0, size = 0;
        LSTATUS rc = RegEnumValueA(key, i, name.data(), &nameLength, nullptr, &type, nullptr, &size);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) return rc;
        name.resize(nameLength);
        RegistryTextValue v{.name = name, .type = type, .data = std::vector<BYTE>(size)};
        rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, v.data.data(), &size);
        if (rc != ERROR_SUCCESS) return rc;
        v.data.resize(size);
        section.values.push_back(std::move(v));
    }
    out.push_back(std::move(section));
    for (DWORD i = 0;; ++i) {
        std::string name(kMaxRegistryKeyNameLength + 1, '\0');
        DWORD nameLength = static_cast<DWORD>(name.size());
        LSTATUS rc = RegEnumKeyExA(key, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) return rc;
        name.resize(nameLength);
        KeyHolder child;
        rc = RegOpenKeyExA(key, name.c_str(), 0, KEY_READ, &child.key);
        if (rc != ERROR_SUCCESS) return rc;
        rc = collect(child.key, path + "\\" + name, out);
        if (rc != ERROR_SUCCESS) return rc;
    }
    return ERROR_SUCCESS;
}

} // namespace

HKEY RegistryRootByName(std::string_view name)
{
    const std::string folded = RegistryFoldedName(name);
    for (const RootName& r : kRootNames)
        if (folded == RegistryFoldedName(r.full) || folded == RegistryFoldedName(r.shortName)) return r.handle;
    return nullptr;
}

HKEY SplitRootedRegistryPath(std::string_view fullPath, std::string& below)
{
    size_t cut = fullPath.find('\\');
    below = cut == std::string_view::npos ? "" : std::string(fullPath.substr(cut + 1));
    return RegistryRootByName(fullPath.substr(0, cut));
}

LSTATUS ImportRegistryText(std::string_view text, std::string* error)
{
    std::optional<std::vector<RegistryTextKey>> sections = ParseRegistryText(text, error);
    if (!sections) return ERROR_INVALID_PARAMETER;
    for (const RegistryTextKey& section : *sections) {
        std::string below;
        if (!SplitRootedRegistryPath(section.path, below)) {
            if (error) *error = "no registry root in key " + section.path;
            return ERROR_INVALID_PARAMETER;
        }
    }
    for (const RegistryTextKey& section : *sections)
        if (LSTATUS rc = applyKey(section); rc != ERROR_SUCCESS) return rc;
    return ERROR_SUCCESS;
}

LSTATUS ExportRegistryText(std::string_view fullPath, std::string& text)
{
    std::string below;
    HKEY root = SplitRootedRegistryPath(fullPath, below);
    if (!root) return ERROR_INVALID_PARAMETER;
    KeyHolder key;
    LSTATUS rc = RegOpenKeyExA(root, below.c_str(), 0, KEY_READ, &key.key);
    if (rc != ERROR_SUCCESS) return rc;
    std::vector<RegistryTextKey> sections;
    std::string path = fullRootName(root);
    for (const std::string& name : SplitRegistryPath(below)) path += "\\" + name;
    rc = collect(key.key, path, sections);
    if (rc == ERROR_SUCCESS) text = FormatRegistryText(sections);
    return rc;
}
