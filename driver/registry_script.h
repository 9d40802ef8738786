// Registry scripts: the text that says which keys and text values a
// registration writes below HKEY_CLASSES_ROOT and which keys its removal
// takes away. The script is read whole before anything is written, so that
// a script that does not parse changes nothing.
//
//   HKCR
//   {
//       [NoRemove] name [= s 'text'] [{ (val name = s 'text' | key)... }]
//   }
//
// A key marked NoRemove is shared with others: removal leaves it and takes
// away the keys below it; every other key is removed whole. A quote inside
// a text is written twice. "%MODULE%" in a text stands for the module's path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct RegistryScriptValue {
    std::string key;   // below HKEY_CLASSES_ROOT
    std::string name;  // empty for the key's default value
    std::string text;  // as the script has it, "%MODULE%" unreplaced
};

struct RegistryScript {
    std::vector<RegistryScriptValue> values;  // in the script's order
    std::vector<std::string> removedKeys;     // removed whole at unregistration
};

// The mark that a value's text has in place of the module's path.
inline constexpr std::string_view kRegistryScriptModuleMark = "%MODULE%";

// The script's values and removed keys; nullopt for a text that is not such
// a script, that holds a byte outside ASCII, or that nests keys deeper or
// names them longer than the registry allows.
std::optional<RegistryScript> ParseRegistryScript(std::string_view text);
