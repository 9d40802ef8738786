// The byte order that this process writes: the boolean that encapsulations and
// message headers carry, 1 little endian and 0 big endian.
#pragma once

#include <bit>
#include <cstdint>

namespace CDR {

// Fixed before any stream exists and only read afterwards.
inline constexpr int32_t NativeByteOrder = std::endian::native == std::endian::little ? 1 : 0;

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "the CDR streams write in the host's order and need it to be one of the two");

// 1 when octets from a sender that announced `senderOrder` (any non-zero value
// is little endian) must be reversed to be read on this host.
constexpr int32_t needsSwap(int32_t senderOrder) { return (senderOrder != 0) != (NativeByteOrder != 0) ? 1 : 0; }

}  // namespace CDR
