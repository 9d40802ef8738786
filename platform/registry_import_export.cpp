/*
 * Moves registry keys in and out as REGEDIT4 text. An import first parses the text and checks each
 * section against the root table, turning it into a root index and a path, and touches the
 * registry only once the whole text has passed. It then hands the set of roots to
 * EditRegistryRoots, whose callback applies the sections in text order to the trees in memory. An
 * export goes the other way: it opens the key through the ordinary registry calls, walks it depth
 * first into sections, and formats them at the end.
 */
#include "platform/registry_import_export.h"

#include <algorithm>
#include <vector>

#include "platform/registry_edit.h"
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

// Gives "" for a handle outside the table; the callers here pass handles that came out of the
// table.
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

// One section of an import, checked, with the root it changes.
struct CheckedSection {
    // Points into the parsed sections held by ImportRegistryText, which must outlive the edit.
    const RegistryTextKey* section;
    size_t root;  // index into the import's roots
    std::vector<std::string> below;
};

// Applies one section to its root's tree in memory: creates the key, sets and
// deletes its values, or deletes its tree (deleting what is absent is no error).
void applySection(RegistryNode& tree, const CheckedSection& checked)
{
    if (checked.section->remove) {
        // Needs a non-empty path, which ImportRegistryText ensures by refusing to delete a root.
        // For names {A, B} the parent path is {A} and B is removed from it; a missing parent means
        // there is nothing to delete.
        std::vector<std::string> parentPath(checked.below.begin(), checked.below.end() - 1);
        if (RegistryNode* parent = FindRegistryKey(tree, parentPath)) parent->RemoveChild(checked.below.back());
        return;
    }
    RegistryNode* at = &tree;
    // Missing parents are made on the way, so a section without values, or one that just deletes
    // values, still creates its key.
    for (const std::string& name : checked.below) at = &at->ChildOrNew(name, nullptr);
    for (const RegistryTextValue& v : checked.section->values) {
        if (v.remove)
            at->RemoveValue(v.name);
        else
            at->SetValue(v.name, v.type, v.data);
    }
}

// What the registry's own refusal means to someone importing a file.
std::string statusText(LSTATUS rc)
{
    switch (rc) {
    case ERROR_ACCESS_DENIED:
        return "the registry folder or its lock file is not this user's alone, or is a link";
    case ERROR_TIMEOUT:
        return "another process held the registry too long";
    case ERROR_REGISTRY_CORRUPT:
        return "a registry file cannot be read";
    case ERROR_WRITE_FAULT:
        return "the registry files cannot be written";
    default:
        return "the registry refused the import";
    }
}

// Appends the key's own section before those of its subkeys. After a failure `out` may hold part
// of the tree, so the caller must discard it.
LSTATUS collect(HKEY key, const std::string& path, std::vector<RegistryTextKey>& out)
{
    RegistryTextKey section;
    section.path = path;
    for (DWORD i = 0;; ++i) {
        // One byte more than the longest name, for the NUL; the call then sets nameLength to the
        // length without it.
        std::string name(kMaxRegistryValueNameLength + 1, '\0');
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD type = 0, size = 0;
        // With null data this call yields just the name, type and byte count, so that the buffer
        // can be sized before the second call reads the bytes.
        LSTATUS rc = RegEnumValueA(key, i, name.data(), &nameLength, nullptr, &type, nullptr, &size);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) return rc;
        name.resize(nameLength);
        RegistryTextValue v{.name = name, .type = type, .data = std::vector<BYTE>(size)};
        rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, v.data.data(), &size);
        // The two calls read the registry separately: a value that grew in between gives
        // ERROR_MORE_DATA and ends the export.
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
        // Declared inside the loop so that each child is closed before the next opens, also on the
        // early returns.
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
    // For "HKLM\Software\X" the cut is 4 and `below` is "Software\X". Without a backslash the
    // whole text is the root name and `below` is empty.
    size_t cut = fullPath.find('\\');
    below = cut == std::string_view::npos ? "" : std::string(fullPath.substr(cut + 1));
    return RegistryRootByName(fullPath.substr(0, cut));
}

LSTATUS ImportRegistryText(std::string_view text, std::string* error)
{
    auto fail = [error](LSTATUS rc, const std::string& why) {
        if (error) *error = why;
        return rc;
    };
    std::optional<std::vector<RegistryTextKey>> sections = ParseRegistryText(text, error);
    if (!sections) return ERROR_INVALID_PARAMETER;
    std::vector<HKEY> roots;
    std::vector<CheckedSection> checked;
    for (const RegistryTextKey& section : *sections) {
        const std::string where = "line " + std::to_string(section.line) + ": ";
        std::string below;
        HKEY root = SplitRootedRegistryPath(section.path, below);
        if (!root) return fail(ERROR_INVALID_PARAMETER, where + "no registry root in key " + section.path);
        std::vector<std::string> path = SplitRegistryPath(below);
        // As the system's own editor does: a root stays, whatever a file says.
        if (section.remove && path.empty())
            return fail(ERROR_INVALID_PARAMETER, where + "a root key cannot be deleted: " + section.path);
        // EditRegistryRoots wants each root once and returns the trees in the same order. Sections
        // for HKLM, HKCU and HKLM give two roots and the indices 0, 1, 0.
        auto known = std::find(roots.begin(), roots.end(), root);
        if (known == roots.end()) known = roots.insert(roots.end(), root);
        checked.push_back({&section, static_cast<size_t>(known - roots.begin()), std::move(path)});
    }
    std::vector<HKEY> leftChanged;
    LSTATUS rc = EditRegistryRoots(
        roots,
        [&](const std::vector<RegistryNode*>& trees) -> LSTATUS {
            // Text order matters: a section that deletes a key and a later one that sets values in
            // it leave the key with just the new values.
            for (const CheckedSection& c : checked) applySection(*trees[c.root], c);
            return ERROR_SUCCESS;
        },
        &leftChanged);
    if (rc == ERROR_SUCCESS) return rc;
    // An empty list means that the files are as they were, so the status alone explains the
    // failure.
    if (leftChanged.empty()) return fail(rc, statusText(rc));
    std::string names;
    for (HKEY root : leftChanged) names += std::string(names.empty() ? "" : ", ") + fullRootName(root);
    return fail(rc, statusText(rc) + "; the import was written only in part: " + names + " changed");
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
    // Rebuilt from the full root name and the split path, so "hkcu\A\" is exported as
    // "HKEY_CURRENT_USER\A".
    std::string path = fullRootName(root);
    for (const std::string& name : SplitRegistryPath(below)) path += "\\" + name;
    rc = collect(key.key, path, sections);
    if (rc == ERROR_SUCCESS) text = FormatRegistryText(sections);
    return rc;
}
