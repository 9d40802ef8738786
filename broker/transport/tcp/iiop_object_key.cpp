/*
 * Turns two identifiers into one encapsulated octet sequence and back. Building writes the mark
 * and then each identifier as a counted sequence; parsing reads them in that same order and hands
 * out the strings only after every check has passed.
 */
#include "broker/transport/tcp/iiop_object_key.h"

#include <cstring>

#include "broker/transport/cdr/iop_encaps_in_stream.h"
#include "broker/transport/cdr/iop_encaps_out_stream.h"
#include "broker/transport/tcp/iiop_protocol_name.h"
#include "broker/transport/transport_limits.h"

namespace {
// The identifier a sequence holds, or 0 when its octets hold a NUL.
int identifierOf(const _IOP_OctetSeq& seq, _Nembro_String* id)
{
    // An empty sequence skips the search, because memchr needs a valid pointer even for a count of
    // zero.
    if (seq.length() > 0 && std::memchr(seq.data(), 0, seq.length()) != nullptr) return 0;
    *id = seq.to_string();
    return 1;
}
} // namespace

_IOP_OctetSeq buildIiopObjectKey(const _Nembro_String& instanceId, const _Nembro_String& objectId)
{
    _IOP_EncapsOutStream out(kSequenceStreamInitialSize);
    if (!out.write_octets(kIiopProtocolMark, kIiopProtocolMarkLength) || !_IOP_OctetSeq(instanceId).marshal(out) ||
        !_IOP_OctetSeq(objectId).marshal(out))
        return {};
    return out.to_octet_seq();
}

int parseIiopObjectKey(const _IOP_OctetSeq& key, _Nembro_String* instanceId, _Nembro_String* objectId)
{
    _IOP_EncapsInStream in(key);
    char mark[kIiopProtocolMarkLength];
    if (!in.read_octets(mark, kIiopProtocolMarkLength)) return 0;
    if (std::memcmp(mark, kIiopProtocolMark, kIiopProtocolMarkLength) != 0) return 0;
    _IOP_OctetSeq first;
    _IOP_OctetSeq second;
    uint32_t left = 0;
    if (!first.unmarshal(in) || !second.unmarshal(in)) return 0;
    // Octets left after the second sequence would be lost when the key is rebuilt from its
    // identifiers.
    if (!in.octets_left(&left) || left != 0) return 0;
    _Nembro_String instance;
    _Nembro_String object;
    // Both go into locals first, so a NUL in the second cannot leave the caller with only the
    // first replaced.
    if (!identifierOf(first, &instance) || !identifierOf(second, &object)) return 0;
    *instanceId = instance;
    *objectId = object;
    return 1;
}
