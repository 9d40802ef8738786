// The USB transport's protocol name and the IEEE 1284.4 channel's mark; each
// is also the mark at the start of the broker's own keys in its profiles.
#pragma once

#include <cstdint>

inline constexpr char kUsbProtocolMark[] = "USBIOP1.0";
inline constexpr uint32_t kUsbProtocolMarkLength = sizeof(kUsbProtocolMark) - 1;
inline constexpr char kDot4ProtocolMark[] = "DOT4IOP1.0";
inline constexpr uint32_t kDot4ProtocolMarkLength = sizeof(kDot4ProtocolMark) - 1;
