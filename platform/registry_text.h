// The REGEDIT4 text form of registry keys and values: the registry's files and
// the .reg files that the registry tool imports and exports.
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\Software\Key]
//   "Text"="C:\\scan.log"
//   "Number"=dword:00000001
//   "Bytes"=hex:01,02
//   "List"=hex(7):61,00,00
//   "Gone"=-
//   [-HKEY_LOCAL_MACHINE\Software\Old]
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows_types.h"

struct RegistryTextValue {
    std::string name;  // empty for the key's default value ("@")
    bool remove = false;  // "name"=- : the value is to be deleted
    DWORD type = 0;
    std::vector<BYTE> data;  // exactly the stored bytes
};

struct RegistryTextKey {
    std::string path;  // full path, root name first
    bool remove = false;  // [-path]: the key and its tree are to be deleted
    std::vector<RegistryTextValue> values;
    size_t line = 0;  // of the key line in the parsed text, counting from 1
};

// Parses REGEDIT4 text key by key, so that a large text is never held twice:
// `take` gets each key with its values once the next key line or the end
// shows it whole, and answers false to stop. False, with a message naming
// the line, for text that is not in that form or passes the bounds of
// registry_types.h; false too when `take` stopped it.
bool ForEachRegistryTextKey(std::string_view text, std::string* error,
                            const std::function<bool(RegistryTextKey&)>& take);

// Parses REGEDIT4 text whole. nullopt as ForEachRegistryTextKey fails.
std::optional<std::vector<RegistryTextKey>> ParseRegistryText(std::string_view text, std::string* error);

// The REGEDIT4 text of `keys`; ParseRegistryText gives back exactly the same
// keys, values, types and bytes. Of no keys: the header alone, to which
// AppendRegistryTextKey adds keys one by one.
std::string FormatRegistryText(const std::vector<RegistryTextKey>& keys);
void AppendRegistryTextKey(std::string& out, const RegistryTextKey& key);
