// The registry script of class `scanner`: one text, driver/scanner.rgs, which
// the Windows DLL carries as resource REGISTRY 101 and the Linux library has
// compiled in.
#pragma once

#include <optional>
#include <string_view>

// The script's text; nullopt when the module carries none or one larger than
// kMaxRegistryScriptBytes.
std::optional<std::string_view> ScannerRegistryScriptText();
