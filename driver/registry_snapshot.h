// Snapshots of registry state and their restore: one value, or a key with
// everything below it, as it stood (absent included), put back later type
// and bytes exactly, writing only where it differs by then, so that a key
// that was not changed is not touched. Key paths and names are the build's
// native text (UTF-16 on Windows, through the wide calls, which keep every
// text's bytes as stored; the registry's bytes elsewhere). What is read is
// outside input: a key deeper or a value larger than the registry allows is
// refused, not kept.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/registry.h"

using RegistryText = std::filesystem::path::string_type;

// An ASCII text (a GUID's, a registry script's) as native text: each unit
// widens as it is.
inline RegistryText RegistryTextOf(std::string_view ascii) { return RegistryText(ascii.begin(), ascii.end()); }

struct RegistryValueData {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;

    bool operator==(const RegistryValueData&) const = default;
};

class RegistryValueSnapshot {
public:
    // The value `name` (empty: the default value) of the key at `path` below
    // `root`, or its absence, the key's too. ERROR_SUCCESS, or the status of
    // the read that failed; ERROR_INSUFFICIENT_BUFFER for a value beyond
    // kMaxRegistryValueBytes.
    static LSTATUS Take(HKEY root, const RegistryText& path, const RegistryText& name, RegistryValueSnapshot& taken);

    // Sets the value as it was, or deletes it when it was absent (a key
    // gone since is no failure then). The status of the write that failed.
    LSTATUS Restore() const;

private:
    HKEY root_ = nullptr;
    RegistryText path_;
    RegistryText name_;
    std::optional<RegistryValueData> data_;
};

class RegistryKeySnapshot {
public:
    // The key at `path` below `root` with its values and subkeys, or its
    // absence. ERROR_SUCCESS, or the status of the read that failed, as for
    // a value; ERROR_INVALID_PARAMETER for a tree deeper than the registry's
    // limit.
    static LSTATUS Take(HKEY root, const RegistryText& path, RegistryKeySnapshot& taken);

    // Makes the key hold again exactly what it held: values that differ are
    // set, values and subkeys that it did not hold are deleted, keys that are
    // gone are created; a key that was absent is deleted with everything
    // below it. The status of the first read or write that failed, the rest
    // of the restore done all the same.
    LSTATUS Restore() const;

    struct Value {
        RegistryText name;
        RegistryValueData data;
    };
    struct Key {
        RegistryText name;
        std::vector<Value> values;
        std::vector<Key> subkeys;
    };

private:
    HKEY root_ = nullptr;
    RegistryText path_;
    std::optional<Key> tree_;
};

// Whether the key exists: ERROR_SUCCESS with *exists set, or the status of
// the open that failed for another reason than the key's absence.
LSTATUS RegistryKeyExists(HKEY root, const RegistryText& path, bool* exists);
