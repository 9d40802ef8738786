/*
 * Writes and reads the header fields that precede the message size, stopping with 0 at the first
 * failure. They are single octets and octet blocks, so they can be read before the sender's byte
 * order is known.
 */
#include "broker/transport/giop/giop_message_header.h"

#include "broker/core/transport_in_stream.h"
#include "broker/core/transport_out_stream.h"

namespace GIOP {

int MessageHeader::encode(_Nembro_Transport_OutStream& out) const
{
    return out.write_octets(magic, sizeof magic) && version.encode(out) && out.write_boolean(byteOrder) &&
                   out.write_octet(type)
               ? 1
               : 0;
}

int MessageHeader::decode(_Nembro_Transport_InStream& in)
{
    if (!in.read_octets(magic, sizeof magic)) return 0;
    if (!version.decode(in)) return 0;
    if (!in.read_boolean(&byteOrder)) return 0;
    return in.read_octet(&type);
}

}  // namespace GIOP
