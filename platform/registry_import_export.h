// Moving keys between the registry and REGEDIT4 text (.reg files), through the
// registry's own calls: what the registry tool imports and exports.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

// The root named by its full name or its short form (HKLM, HKCU, HKCR), in any
// letter case; null for anything else.
HKEY RegistryRootByName(std::string_view name);

// Splits "ROOT\path\below" into the root handle and the path below it; the
// root is null when the first name is not a root.
HKEY SplitRootedRegistryPath(std::string_view fullPath, std::string& below);

// Applies every key and value of the text in order: creates keys, sets
// values, deletes "[-key]" trees and "name"=- values (deleting what is absent
// is no error). The whole text is read and checked first, then each root it
// names is written once: an import that fails changes nothing, save where
// EditRegistryRoots leaves its write in part, and *error then names the roots
// that changed. *error (may be null) says why and, for the text's faults, on
// which line:
// ERROR_INVALID_PARAMETER for text that does not parse, names no root or
// would delete a root key; otherwise the registry's status (see
// EditRegistryRoots).
LSTATUS ImportRegistryText(std::string_view text, std::string* error);

// The text of the key at `fullPath` and of everything below it, keys in the
// order of their names ignoring case. The key's status when it cannot be read.
LSTATUS ExportRegistryText(std::string_view fullPath, std::string& text);
