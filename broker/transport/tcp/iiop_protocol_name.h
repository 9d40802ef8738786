// The TCP transport's protocol name, which is also the mark at the start of
// the broker's own object keys.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"

// The characters of the name, without terminator on the wire.
inline constexpr char kIiopProtocolMark[] = "IIOP1.0";
inline constexpr uint32_t kIiopProtocolMarkLength = sizeof(kIiopProtocolMark) - 1;

// "IIOP1.0" as a string value, built on first use.
inline const _Nembro_String& iiopProtocolName()
{
    static const _Nembro_String name(kIiopProtocolMark);
    return name;
}
