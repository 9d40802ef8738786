// Writes a CDR encapsulation by hand in either byte order, aligned relative to
// its first octet, so that profiles are checked against the wire layout
// rather than against the broker's own writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "broker/transport/cdr/iop_octet_seq.h"

namespace encaps_test {

using Bytes = std::vector<uint8_t>;

class Encaps {
public:
    explicit Encaps(bool littleEndian = true) : little_(littleEndian) { bytes.push_back(littleEndian ? 1 : 0); }
    Encaps& octet(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    Encaps& raw(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Encaps& raw(const Bytes& b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    Encaps& ushort(uint16_t v) { return number(v, 2); }
    Encaps& ulong(uint32_t v) { return number(v, 4); }
    // A string or an octet sequence: the length, then the octets.
    Encaps& seq(const std::string& s) { return ulong(static_cast<uint32_t>(s.size())).raw(s); }
    Encaps& seq(const Bytes& b) { return ulong(static_cast<uint32_t>(b.size())).raw(b); }
    Bytes bytes;

private:
    Encaps& number(uint32_t v, size_t size)
    {
        while (bytes.size() % size != 0) bytes.push_back(0);
        for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * (little_ ? i : size - 1 - i))));
        return *this;
    }
    bool little_;
};

inline _IOP_OctetSeq seqOf(const Bytes& b)
{
    return _IOP_OctetSeq(static_cast<uint32_t>(b.size()), const_cast<unsigned char*>(b.data()), 1);
}

inline Bytes bytesOf(const _IOP_OctetSeq& seq) { return Bytes(seq.data(), seq.data() + seq.length()); }

} // namespace encaps_test
