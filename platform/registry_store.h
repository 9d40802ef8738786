// The registry's tree for one root, and its file: keys and values with
// case-insensitive, case-preserving names, kept as REGEDIT4 text.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows_types.h"

struct RegistryValue {
    std::string name;  // as first set
    DWORD type = 0;
    std::vector<BYTE> data;
};

// Folds a name for comparison: the registry ignores the case of ASCII letters.
std::string RegistryFoldedName(std::string_view name);
// Whether two names are one to the registry, without folding them first.
bool RegistryNamesEqual(std::string_view a, std::string_view b);

class RegistryNode {
public:
    explicit RegistryNode(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }

    // The child of that name, or null.
    RegistryNode* Child(std::string_view name) const;
    // The child of that name, made when absent; *created tells which.
    RegistryNode& ChildOrNew(std::string_view name, bool* created);
    // False when there is no such child.
    bool RemoveChild(std::string_view name);
    // Children in the order of their folded names.
    std::vector<const RegistryNode*> Children() const;
    void RemoveEverything();

    // The value of that name ("" is the default value), or null.
    const RegistryValue* Value(std::string_view name) const;
    // Replaces the value's type and bytes; a new value keeps this spelling.
    void SetValue(std::string_view name, DWORD type, std::vector<BYTE> data);
    bool RemoveValue(std::string_view name);
    // Values in the order they were first set.
    const std::vector<RegistryValue>& Values() const { return values_; }

private:
    std::string name_;
    std::vector<RegistryValue> values_;
    std::map<std::string, std::unique_ptr<RegistryNode>> children_;  // by folded name
};

// Follows `path` (names separated by '\\'; empty names are skipped) from
// `node`; null when a key is missing.
RegistryNode* FindRegistryKey(RegistryNode& node, const std::vector<std::string>& path);

// Splits a key path at its backslashes, dropping empty names.
std::vector<std::string> SplitRegistryPath(std::string_view path);

// The root named `rootName` from the text of its file; nullopt when the text
// is not a registry file of that root, or passes the bounds: the caller must
// then leave the file as it is.
std::optional<std::unique_ptr<RegistryNode>> RegistryRootFromText(std::string_view text, std::string_view rootName);

// Reads the root named `rootName` from `file`; a missing file is an empty
// root. nullopt as for RegistryRootFromText, or when the file cannot be read.
std::optional<std::unique_ptr<RegistryNode>> LoadRegistryRoot(const std::filesystem::path& file,
                                                                std::string_view rootName);

// The root's whole tree as the text of its file.
std::string RegistryRootText(const RegistryNode& root);

// Writes the root to `file` atomically: a private temporary file beside it,
// then a rename. False when that fails; the old file then stays.
bool SaveRegistryRoot(const RegistryNode& root, const std::filesystem::path& file);
