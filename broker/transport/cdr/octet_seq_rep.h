// The shared body of an octet sequence: a counted block of octets that every
// copy of the sequence holds.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/transport/reference/zolk_body.h"

class OctetSeqRep : public ZOLK_Body {
public:
    // With `copy` set the body takes a copy of the `length` octets; otherwise
    // it adopts `octets`, which must come from qvOSMalloc. A body whose copy
    // could not be allocated, or of length 0, holds no data and length 0.
    OctetSeqRep(uint32_t length, unsigned char* octets, int32_t copy);
    // A copy of the string's characters, without terminator.
    explicit OctetSeqRep(const _Nembro_String& text);
    ~OctetSeqRep() override;

    const unsigned char* data() const { return data_; }
    uint32_t length() const { return length_; }
    // A new string holding a copy of the octets as characters.
    _Nembro_String to_string() const;

private:
    unsigned char* data_ = nullptr;
    uint32_t length_ = 0;
};
