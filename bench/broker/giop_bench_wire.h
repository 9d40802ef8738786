// The few GIOP messages the broker benchmarks exchange, laid out by hand in
// little-endian CDR so that the reference client and the server need no
// broker code: a streamed Request with one ulong argument, and the Replies to
// it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace giop_bench {

using Octets = std::vector<uint8_t>;

// The object key every benchmark reference carries.
inline constexpr char kObjectKey[] = "bench";

// Operations of the benchmark server, each with one ulong argument:
// `kOctetsOperation` answers an octet sequence of that many octets,
// `kPingOperation` answers the argument plus one.
inline constexpr char kOctetsOperation[] = "octets";
inline constexpr char kPingOperation[] = "ping";

// Largest octet sequence the server sends: the biggest page packet measured.
inline constexpr uint32_t kLargestReply = 16u * 1024 * 1024;

// Octets of a Reply before its result: message header, no service contexts,
// request id, status.
inline constexpr uint32_t kReplyPrefix = 24;

// A streamed Request for `operation` with one ulong argument, as the broker's
// client writes it.
Octets request(uint32_t requestId, const std::string& operation, uint32_t argument);

// The octet every position `i` of an octet reply holds, so that a reader can
// check what it got.
inline uint8_t replyOctet(uint32_t i) { return static_cast<uint8_t>(i * 31 + 7); }

}  // namespace giop_bench
