/*
 * Sorts a received object key into the broker's own form or foreign octets, and writes it out
 * again. fromReceived runs parse, which demands the mark, two octet sequences and the end of the
 * key; on a mismatch the octets are kept whole. key() returns those octets untouched or encodes
 * the mark and identifiers anew.
 */
#include "broker/transport/usb/marked_object_key.h"

#include <cstring>

#include "broker/transport/cdr/iop_encaps_in_stream.h"
#include "broker/transport/cdr/iop_encaps_out_stream.h"
#include "broker/transport/transport_limits.h"

namespace {
// The identifier a sequence holds, or 0 when its octets hold a NUL.
int identifierOf(const _IOP_OctetSeq& seq, _Nembro_String* id)
{
    if (seq.length() > 0 && std::memchr(seq.data(), 0, seq.length()) != nullptr) return 0;
    *id = seq.to_string();
    return 1;
}

int parse(ObjectKeyMark mark, const _IOP_OctetSeq& key, _Nembro_String* instanceId, _Nembro_String* objectId)
{
    _IOP_EncapsInStream in(key);
    char seen[kObjectKeyMarkMaxLength];
    // The length is tested first so that the read cannot run past `seen`; a key shorter than the
    // mark fails the read.
    if (mark.length > kObjectKeyMarkMaxLength || !in.read_octets(seen, mark.length)) return 0;
    if (std::memcmp(seen, mark.octets, mark.length) != 0) return 0;
    _IOP_OctetSeq first;
    _IOP_OctetSeq second;
    uint32_t left = 0;
    if (!first.unmarshal(in) || !second.unmarshal(in)) return 0;
    // One octet left over already refuses the key, because rebuilding it from the identifiers
    // would lose that octet.
    if (!in.octets_left(&left) || left != 0) return 0;
    return identifierOf(first, instanceId) && identifierOf(second, objectId);
}
} // namespace

MarkedObjectKey MarkedObjectKey::fromReceived(ObjectKeyMark mark, const _IOP_OctetSeq& key)
{
    _Nembro_String instance;
    _Nembro_String object;
    // The received octets are dropped here, so key() may differ from them in byte order.
    if (parse(mark, key, &instance, &object)) return fromIdentifiers(mark, instance, object);
    return asReceived(mark, key);
}

MarkedObjectKey MarkedObjectKey::asReceived(ObjectKeyMark mark, const _IOP_OctetSeq& key)
{
    MarkedObjectKey result(mark);
    result.received_ = key;
    return result;
}

MarkedObjectKey MarkedObjectKey::fromIdentifiers(ObjectKeyMark mark, const _Nembro_String& instanceId,
                                                 const _Nembro_String& objectId)
{
    MarkedObjectKey result(mark);
    result.kind_ = BrokerKey;
    result.instanceId_ = instanceId;
    result.objectId_ = objectId;
    return result;
}

_IOP_OctetSeq MarkedObjectKey::key() const
{
    if (kind_ == ReceivedKey) return received_;
    _IOP_EncapsOutStream out(kSequenceStreamInitialSize);
    if (!out.write_octets(mark_.octets, mark_.length) || !_IOP_OctetSeq(instanceId_).marshal(out) ||
        !_IOP_OctetSeq(objectId_).marshal(out))
        return {};
    return out.to_octet_seq();
}
