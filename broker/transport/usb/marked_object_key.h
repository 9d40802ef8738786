// An object key as a USB-family profile holds it: either kept exactly as
// received, or, when it is exactly the broker's own form under the profile's
// mark (the mark's octets without length, then the instance id and the object
// id as octet sequences, nothing after), kept as the two identifiers and
// rebuilt from them in this host's byte order.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/transport/cdr/iop_octet_seq.h"

// Room for the longest mark a profile class uses ("DOT4IOP1.0" has ten).
inline constexpr uint32_t kObjectKeyMarkMaxLength = 16;

// The mark a profile class puts at the start of its broker keys.
struct ObjectKeyMark {
    const char* octets;
    uint32_t length;
};

class MarkedObjectKey {
public:
    enum KeyKind : int32_t { ReceivedKey = 0, BrokerKey = 1 };

    // Kind 1 when `key` is exactly the broker form under `mark` and neither
    // identifier holds a NUL (the string form could not keep it); else kind 0
    // holding the whole key.
    static MarkedObjectKey fromReceived(ObjectKeyMark mark, const _IOP_OctetSeq& key);
    // Kind 0 holding `key` as it is.
    static MarkedObjectKey asReceived(ObjectKeyMark mark, const _IOP_OctetSeq& key);
    // Kind 1 from the two identifiers (the server side's own references).
    static MarkedObjectKey fromIdentifiers(ObjectKeyMark mark, const _Nembro_String& instanceId,
                                           const _Nembro_String& objectId);

    int32_t kind() const { return kind_; }
    // Nil for kind 0.
    const _Nembro_String& instance_id() const { return instanceId_; }
    const _Nembro_String& object_id() const { return objectId_; }
    // Kind 0: the stored key; kind 1: the broker form, empty when it cannot
    // be written (no memory).
    _IOP_OctetSeq key() const;

private:
    explicit MarkedObjectKey(ObjectKeyMark mark) : mark_(mark) {}

    ObjectKeyMark mark_;
    int32_t kind_ = ReceivedKey;
    _Nembro_String instanceId_;
    _Nembro_String objectId_;
    _IOP_OctetSeq received_;
};
