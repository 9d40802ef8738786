/*
 * Keeps an octet sequence in a counted body that several handles may share, and converts it to
 * text and to and from streams. Handles take their reference in hold() and give it back when they
 * are replaced or destroyed. marshal and unmarshal mirror each other: a ulong length, then the
 * octets, with nothing after a length of 0.
 */
#include "broker/transport/cdr/iop_octet_seq.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "broker/core/growing_read.h"
#include "broker/core/transport_in_stream.h"
#include "broker/core/transport_out_stream.h"
#include "broker/transport/os/os_memory.h"

_IOP_OctetSeq::_IOP_OctetSeq(OctetSeqRep* body) { hold(body); }

_IOP_OctetSeq::_IOP_OctetSeq(const _IOP_OctetSeq& other) { hold(other.body_); }

_IOP_OctetSeq::_IOP_OctetSeq(uint32_t length, unsigned char* octets, int32_t copy)
{
    OctetSeqRep* body = new (std::nothrow) OctetSeqRep(length, octets, copy);
    // Octets handed over for adoption are ours to free even without a body.
    if (!body && !copy) qvOSFree(octets);
    hold(body);
}

_IOP_OctetSeq::_IOP_OctetSeq(const _Nembro_String& text) { hold(new (std::nothrow) OctetSeqRep(text)); }

_IOP_OctetSeq& _IOP_OctetSeq::operator=(const _IOP_OctetSeq& other)
{
    OctetSeqRep* old = body_;
    hold(other.body_);
    if (old) old->_release();
    return *this;
}

_IOP_OctetSeq::~_IOP_OctetSeq()
{
    if (body_) body_->_release();
}

// Does not release the body held before, so a caller that replaces one must save it first and
// release it afterwards.
void _IOP_OctetSeq::hold(OctetSeqRep* body)
{
    if (body) body->_add_ref();
    body_ = body;
}

_Nembro_String _IOP_OctetSeq::to_string() const
{
    return body_ ? body_->to_string() : _Nembro_String();
}

_Nembro_String _IOP_OctetSeq::to_hex() const
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const uint32_t n = length();
    if (n == 0) return _Nembro_String();
    // Two digits per octet and the NUL: a sequence of more than 2 GiB would
    // not fit a string's length.
    if (n > (INT32_MAX - 1) / 2) return _Nembro_String();
    // The largest n let through is 1073741823, which needs 2147483647 bytes with the NUL, exactly
    // INT32_MAX.
    std::unique_ptr<char[], BrokerFree> text{static_cast<char*>(qvOSMalloc(uint64_t{n} * 2 + 1))};
    if (!text) return _Nembro_String();
    const unsigned char* octets = data();
    for (uint32_t i = 0; i < n; ++i) {
        // An octet of 0xA7 gives 'A' from its high four bits and '7' from its low four.
        text[2 * i] = kDigits[octets[i] >> 4];
        text[2 * i + 1] = kDigits[octets[i] & 0x0F];
    }
    text[2 * n] = '\0';
    return _Nembro_String(text.release(), static_cast<int32_t>(2 * n), qv::storage::Take);
}

int _IOP_OctetSeq::compare(const _IOP_OctetSeq& other) const
{
    if (body_ == other.body_) return 0;
    const uint32_t n = length();
    if (n != other.length()) return 1;
    // Two empty sequences may have null data, which memcmp must not be given.
    if (n == 0) return 0;
    return std::memcmp(data(), other.data(), n) == 0 ? 0 : 1;
}

int _IOP_OctetSeq::marshal(_Nembro_Transport_OutStream& out) const
{
    const uint32_t n = length();
    if (!out.write_ulong(n)) return 0;
    if (n == 0) return 1;
    return out.write_chars(data(), n);
}

int _IOP_OctetSeq::unmarshal(_Nembro_Transport_InStream& in)
{
    uint32_t n = 0;
    if (!in.read_ulong(&n)) return 0;
    // A length from the wire sizes nothing before it is checked against what
    // the stream still holds.
    uint32_t left = 0;
    // A stream that cannot tell what is left skips this check, and the read itself must then fail
    // on a length that is too large.
    if (in.octets_left(&left) && n > left) return 0;

    OctetBlock octets;
    if (n > 0) {
        octets = readGrowing(in, n, BlockReader::Chars);
        if (!octets) return 0;
    }
    // The body adopts the octets, so the block lets go of them only once the body exists;
    // otherwise both would free them.
    OctetSeqRep* body = new (std::nothrow) OctetSeqRep(n, octets.get(), 0);
    if (!body) return 0;  // the octets are freed with the block
    octets.release();
    OctetSeqRep* old = body_;
    hold(body);
    if (old) old->_release();
    return 1;
}
