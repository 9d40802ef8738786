// Every bound of the broker's streams and messages, with the reason for it.
#pragma once

#include <cstdint>

// A CDR refill asks its subclass for at most this many octets at once: the
// wanted count travels as an unsigned 16-bit number.
inline constexpr uint16_t kCdrLargestRefill = 0xFFFF;

// Initial size, and growth step, of every sequence and encapsulation output
// stream: object keys, profile bodies and references are all small, so one
// step nearly always holds the whole encoding.
inline constexpr int32_t kSequenceStreamInitialSize = 256;

// An octet sequence read from the wire grows in steps of at least this many
// octets as they arrive (doubling beyond), so that a false length costs only
// what the peer really sent plus one step: the end of a sized message is
// itself only the peer's claim.
inline constexpr uint32_t kOctetSequenceReadStep = 64u * 1024;
