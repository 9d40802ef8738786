// A network device's I/O name, "\key:value\key:value...", split into its
// items. Only the host name decides where the client connects; the other
// items are parsed and carried.
#pragma once

#include <cstdint>

#include "platform/windows_types.h"

struct NetID {
    char szName[260];   // "name" or "hostname"
    uint16_t port;      // "port", its low 16 bits
    char macaddr[24];   // "macaddr"
    char guid[80];      // "guid"
};

// S_OK after parsing into the zeroed *out: items without a colon and unknown
// keys are skipped, keys ignore case, values longer than their field are cut
// (always NUL-terminated), a repeated key overwrites. E_FAIL, with *out
// untouched, for a null `out` or a null or empty `text`.
HRESULT NetIDFromString(const char* text, NetID* out);
