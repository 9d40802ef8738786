// What a type's values take on the wire at the least, so that a count read
// from a peer is held to the octets that can still carry its elements: a
// count may claim no more elements than could arrive, and a type whose values
// carry no octets at all would let a few octets of count make values without
// end.
#pragma once

#include <cstdint>

class _Nembro_Transport_InStream;
class _Nembro_TypeRef;

namespace qv {

// The fewest octets a value of `type` takes, alignment padding left out;
// saturates at UINT32_MAX, which is also the answer for a type nested past
// kNestingDepthLimit (no such value can be read).
uint32_t FewestOctets(const _Nembro_TypeRef& type);

// True when `count` values of `element` may still arrive on `in`: none when
// the element's values take no octets (no IDL element type is such); else as
// many as the octets left can carry at the fewest octets each, or any number
// when the stream cannot say what is left.
bool ElementsFit(const _Nembro_Transport_InStream& in, uint32_t count, const _Nembro_TypeRef& element);

} // namespace qv
