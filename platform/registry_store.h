// The registry's tree for one root, and its file: keys and values with
// case-insensitive, case-preserving names, kept as REGEDIT4 text. A machine
// root may be tens of megabytes of text, so a key keeps its values packed in
// one block and its children in a set ordered by folded name, and a root is
// built from its text key by key: the tree costs less than twice its file.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows_types.h"

// One value of a key, as a view of the key's own storage: valid until the
// key's values change.
struct RegistryValue {
    std::string_view name;  // as first set
    DWORD type = 0;
    std::span<const BYTE> data;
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

    // The value of that name ("" is the default value), or nullopt.
    std::optional<RegistryValue> Value(std::string_view name) const;
    // Replaces the value's type and bytes; a new value keeps this spelling.
    void SetValue(std::string_view name, DWORD type, std::span<const BYTE> data);
    bool RemoveValue(std::string_view name);
    // Values in the order they were first set.
    std::vector<RegistryValue> Values() const;
    // Gives back the room kept for values to come: for a key whose values
    // were all set at once.
    void Compact() { values_.shrink_to_fit(); }

private:
    // Orders children by folded name, and finds one by any spelling of it.
    struct FoldedOrder {
        using is_transparent = void;
        bool operator()(const std::unique_ptr<RegistryNode>& a, const std::unique_ptr<RegistryNode>& b) const;
        bool operator()(const std::unique_ptr<RegistryNode>& a, std::string_view b) const;
        bool operator()(std::string_view a, const std::unique_ptr<RegistryNode>& b) const;
    };
    // Where the value of that name starts in values_, or values_.size().
    size_t find(std::string_view name) const;

    std::string name_;
    // Each value as its type, its name's length and its data's length (one
    // DWORD each), then the name's and the data's bytes.
    std::vector<BYTE> values_;
    std::set<std::unique_ptr<RegistryNode>, FoldedOrder> children_;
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
