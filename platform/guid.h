// GUID, IID and CLSID with their registry text form: upper-case hexadecimal
// in braces, "{CC6DDB0E-0ACA-450B-80ED-46061239A3C2}". The types themselves
// ship with the host header (com_base.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "com_base.h"

// Length of the braced text without its terminating NUL.
inline constexpr size_t kGuidTextLength = 38;

// The braced upper-case text of a GUID.
std::string GuidToString(REFGUID guid);

// Parses the braced text in either letter case; nullopt when it is not exactly
// one braced GUID.
std::optional<GUID> GuidFromString(std::string_view text);
