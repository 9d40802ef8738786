// Every bound of the broker core, with the reason it has its value.
#pragma once

#include <cstdint>

// Room in the module start-up list; the broker registers thirteen modules, and
// a registration past the room is refused rather than written past the end.
inline constexpr uint32_t kModuleListCapacity = 40;

// Longest string accepted from a stream that cannot say how many octets are
// left (a conversion or a streamed message): generous for the largest text the
// device sends (its SPF file), small enough that a false length cannot exhaust
// the heap.
inline constexpr uint32_t kStringLengthCap = 64u * 1024 * 1024;

// First step by which an octet sequence grows while its octets arrive from a
// stream that cannot say how many are left (the image packet stream); each
// later step doubles, so a false count costs at most twice what was sent.
inline constexpr uint32_t kOctetReadStep = 64u * 1024;

// Minimum number of bytes' worth of elements in one block of a chunked
// sequence store, so that small growth steps do not make many small blocks.
inline constexpr uint32_t kSeqChunkBytes = 512;

// Deepest nesting that one read may reach through type codes, values inside
// any values and the default members of generic values, counted together per
// thread: far beyond any real IDL type, small enough that a hostile type code
// or value cannot exhaust the stack.
inline constexpr uint32_t kNestingDepthLimit = 64;

// First room made for the members of a received type code when the stream
// cannot say how many octets are left; the room then doubles as members
// arrive, so a false count costs only what was sent.
inline constexpr uint32_t kTypeCodeMemberStep = 16;
