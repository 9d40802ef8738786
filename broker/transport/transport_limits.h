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

// Longest silence, in milliseconds, that a transport's read of a reply may
// see before the call fails with CommunicationFailure: the USB reads' own
// bound, well beyond a device warming its lamp, yet short enough that a dead
// device does not hold the host for good. Such a call is not sent again.
inline constexpr uint32_t kReplyWaitMilliseconds = 210000;

// Pause after a oneway request, taken while the connection's send lock is
// held: devices need it before the next request reaches them.
inline constexpr double kOnewayPauseSeconds = 1.0;

// LOCATION_FORWARD replies followed for one call before it fails with
// Transient: a pair of peers forwarding to each other must not loop forever.
inline constexpr int32_t kMaxLocationForwards = 8;

// Octets read at a time when the rest of a message nobody wants is skipped.
inline constexpr uint32_t kMessageSkipChunk = 256;
