// GUID, IID and CLSID with comparison and their registry text form: upper-case
// hexadecimal in braces, "{CC6DDB0E-0ACA-450B-80ED-46061239A3C2}".
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/windows_types.h"

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];

    friend bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }

// Length of the braced text without its terminating NUL.
inline constexpr size_t kGuidTextLength = 38;

// The braced upper-case text of a GUID.
std::string GuidToString(REFGUID guid);

// Parses the braced text in either letter case; nullopt when it is not exactly
// one braced GUID.
std::optional<GUID> GuidFromString(std::string_view text);
