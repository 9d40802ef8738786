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

// Buckets of the profile factory registry and of the default-profile tables:
// a handful of tags and bodies are ever live, so chains stay short.
inline constexpr uint64_t kProfileTableBuckets = 101;
