// The octet sequence of object keys, profile bodies, principals and
// encapsulations: a handle on a shared counted body. Copies share the body; a
// null handle and a body of length 0 both are the empty sequence.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/transport/cdr/octet_seq_rep.h"

class _Nembro_Transport_InStream;
class _Nembro_Transport_OutStream;

class _IOP_OctetSeq {
public:
    // The empty sequence (no body).
    _IOP_OctetSeq() = default;
    // Holds `body` (adding a reference); null gives the empty sequence.
    explicit _IOP_OctetSeq(OctetSeqRep* body);
    _IOP_OctetSeq(const _IOP_OctetSeq& other);
    // A body over `length` octets: copied when `copy` is set, else adopted
    // (they must come from qvOSMalloc, and are freed when no body can be
    // made). Empty when no body can be made.
    _IOP_OctetSeq(uint32_t length, unsigned char* octets, int32_t copy);
    // The string's characters, without terminator.
    explicit _IOP_OctetSeq(const _Nembro_String& text);
    // Takes the new body before letting go of the old, so self-assignment is safe.
    _IOP_OctetSeq& operator=(const _IOP_OctetSeq& other);
    ~_IOP_OctetSeq();

    uint32_t length() const { return body_ ? body_->length() : 0; }
    // The octets; null for the empty handle.
    const unsigned char* data() const { return body_ ? body_->data() : nullptr; }
    OctetSeqRep* body() const { return body_; }

    // The octets as characters; the nil string for a null handle.
    _Nembro_String to_string() const;
    // Two upper-case hexadecimal digits per octet, high nibble first; the nil
    // string for an empty sequence.
    _Nembro_String to_hex() const;
    // 0 when equal (the same body, or both empty), 1 when different.
    int compare(const _IOP_OctetSeq& other) const;

    // The ulong length, then the octets with write_chars; the stream's result.
    int marshal(_Nembro_Transport_OutStream& out) const;
    // The ulong length, refused when the stream holds fewer octets, then the
    // octets with read_chars. 1 with the handle on a new body; 0 with the
    // handle unchanged when the length or octets cannot be read or no memory
    // is left.
    int unmarshal(_Nembro_Transport_InStream& in);

private:
    void hold(OctetSeqRep* body);

    OctetSeqRep* body_ = nullptr;
};
