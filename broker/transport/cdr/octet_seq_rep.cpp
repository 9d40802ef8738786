/*
 * Owns the octets behind a sequence, either copied or adopted, and frees them with the body.
 */
#include "broker/transport/cdr/octet_seq_rep.h"

#include <cstring>

#include "broker/transport/os/os_memory.h"

OctetSeqRep::OctetSeqRep(uint32_t length, unsigned char* octets, int32_t copy)
{
    if (!copy) {
        data_ = octets;
        // Null octets force the length to 0, so a length above 0 always has data behind it.
        length_ = octets ? length : 0;
        return;
    }
    if (length == 0 || !octets) return;
    data_ = static_cast<unsigned char*>(qvOSMalloc(length));
    if (!data_) return;
    std::memcpy(data_, octets, length);
    // Set only after the copy succeeded; a failed allocation leaves the body empty.
    length_ = length;
}

OctetSeqRep::OctetSeqRep(const _Nembro_String& text)
    // Copy mode only reads the characters.
    : OctetSeqRep(text.length(), reinterpret_cast<unsigned char*>(const_cast<char*>(text.c_str())), 1)
{
}

_Nembro_String OctetSeqRep::to_string() const
{
    return _Nembro_String(reinterpret_cast<const char*>(data_), static_cast<int32_t>(length_));
}

OctetSeqRep::~OctetSeqRep() { qvOSFree(data_); }
