// Feeds arbitrary octets to the client's side of a GIOP connection: the
// message header, the size, then a reply header and an octet sequence, or a
// request header, read through a small buffer that a peer refills in pieces.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "broker/transport/giop_message_header.h"
#include "broker/transport/giop_reply_header.h"
#include "broker/transport/giop_request_header.h"
#include "broker/transport/giop_transport_in_stream.h"
#include "broker/transport/iop_encaps_in_stream.h"
#include "broker/transport/iop_octet_seq.h"

namespace {

class Peer : public GIOP_Transport::InStream {
public:
    Peer(const uint8_t* data, size_t size) : GIOP_Transport::InStream(64), data_(data), size_(size) {}

    uint32_t raw_read(unsigned char* dest, uint32_t maximum, uint32_t minimum) override
    {
        // The first input octet picks how generous each refill is.
        size_t n = std::min<size_t>({std::max<size_t>(minimum, piece_), maximum, size_ - next_});
        if (n > 0) std::memcpy(dest, data_ + next_, n);
        next_ += n;
        return static_cast<uint32_t>(n);
    }

    void set_piece(size_t piece) { piece_ = piece; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t next_ = 0;
    size_t piece_ = 1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    Peer in(data + 1, size - 1);
    in.set_piece(data[0] & 0x3F);

    GIOP::MessageHeader header;
    uint32_t messageSize = 0;
    if (!header.decode(in)) return 0;
    in.set_byte_order(header.byteOrder);
    if (!in.read_ulong(&messageSize)) return 0;
    if (!in.set_message_size(messageSize)) return 0;

    if (header.type == GIOP::Request) {
        GIOP::RequestHeader request;
        if (request.decode(in)) {
            _IOP_EncapsInStream key(request.objectKey);
            _IOP_OctetSeq nested;
            nested.unmarshal(key);
        }
        return 0;
    }
    GIOP::ReplyHeader reply;
    uint32_t status = 0;
    _IOP_OctetSeq body;
    if (reply.decode(in) && in.read_ulong(&status)) {
        body.unmarshal(in);
        (void)body.to_hex();
    }
    return 0;
}
