// Every bound of the broker's streams and messages, with the reason for it.
#pragma once

#include <cstdint>

#include "broker/transport/os/os_limits.h"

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

// Longest silence, in seconds, that a TCP connection's read of a reply or of
// the image data may see before it fails (a reply wait then fails the call
// with CommunicationFailure): the USB reads' own bound, well beyond a device
// warming its lamp, yet short enough that a dead device does not hold the
// host for good. Such a call is not sent again. The process's time-out scale
// multiplies it, as it does the USB waits.
inline constexpr uint32_t kReplyWaitSeconds = 210;

// Longest wait, in seconds, for a TCP connect (to a device's service or for
// its root reference) before it fails: a device on the local network answers
// at once, and one that drops the connect would otherwise hold the caller
// for the system's minutes of retries. The time-out scale multiplies it.
inline constexpr uint32_t kConnectSeconds = 20;

// Pause after a oneway request, taken while the connection's send lock is
// held: devices need it before the next request reaches them.
inline constexpr double kOnewayPauseSeconds = 1.0;

// LOCATION_FORWARD replies followed for one call before it fails with
// Transient: a pair of peers forwarding to each other must not loop forever.
inline constexpr int32_t kMaxLocationForwards = 8;

// Octets read at a time when the rest of a message nobody wants is skipped.
inline constexpr uint32_t kMessageSkipChunk = 256;

// Buffer of a TCP connection's input and output streams: one send never
// carries more than this, and a longer message leaves while it is written.
inline constexpr uint16_t kIiopStreamBufferSize = 4096;

// Octets a TCP connection receives at once beyond a read, kept for the reads
// that follow: a small reply, header and body, comes in one receive, a long
// block is received straight into its place, and the runs a reader forecasts
// after it (a row buffer's worth of image packets) keep their room here.
inline constexpr uint32_t kIiopReadAheadSize = 256 * 1024;

// Forecast runs one receive places at most: two pieces each, between the
// read's own piece and the read-ahead's.
inline constexpr uint32_t kIiopMostPlacedRuns = (kQvNetMostPieces - 2) / 2;

// Room for the local host's name when the transport looks its own address up.
inline constexpr int32_t kLocalHostNameBuffer = 80;

// Characters of the port read from end-point text; any after them are
// ignored, as a peer that pads the text expects.
inline constexpr uint32_t kEndpointPortDigits = 10;

// The port on which a network device publishes its root reference.
inline constexpr uint16_t kRootReferencePort = 9500;

// Receive time-out of the root-reference exchange: a device that has taken
// the connection answers at once, so a longer silence means it never will.
inline constexpr uint32_t kRootReferenceReceiveMilliseconds = 2000;

// The whole answer of the root-reference exchange, from the request sent to
// the last octet of the text, is due within this: a few receive time-outs.
inline constexpr uint32_t kRootReferenceExchangeMilliseconds = 3 * kRootReferenceReceiveMilliseconds;

// Longest root-reference text accepted: a device's reference is a few hundred
// octets, and the length comes from the wire, so it is bounded before any
// buffer is allocated for it.
inline constexpr uint32_t kRootReferenceLengthCap = 64 * 1024;

// Pending connects the server's listening socket keeps: peers of a scanner
// driver are few.
inline constexpr int32_t kServerListenBacklog = 5;

// How often the server's loop wakes to see whether it was stopped.
inline constexpr int32_t kServerPollSeconds = 1;
