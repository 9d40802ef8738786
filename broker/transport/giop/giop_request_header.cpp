/*
 * Moves a request's header fields to and from a stream in one fixed order, which encode and decode
 * must keep alike because nothing on the wire names a field.
 */
#include "broker/transport/giop/giop_request_header.h"

#include "broker/core/transport_in_stream.h"
#include "broker/core/transport_out_stream.h"

namespace GIOP {

int RequestHeader::encode(_Nembro_Transport_OutStream& out) const
{
    // The operation travels as a broker string: its length without a NUL.
    _Nembro_String op(operation);
    return encodeServiceContexts(serviceContexts, out) && out.write_ulong(requestId) &&
                   out.write_boolean(responseExpected) && objectKey.marshal(out) && out.write(op) &&
                   requestingPrincipal.marshal(out)
               ? 1
               : 0;
}

int RequestHeader::decode(_Nembro_Transport_InStream& in)
{
    // A failure midway leaves the earlier fields already overwritten, so the header is usable only
    // after a nonzero result.
    if (!decodeServiceContexts(serviceContexts, in)) return 0;
    if (!in.read_ulong(&requestId)) return 0;
    if (!in.read_boolean(&responseExpected)) return 0;
    if (!objectKey.unmarshal(in)) return 0;
    if (!in.read(operation)) return 0;
    return requestingPrincipal.unmarshal(in);
}

}  // namespace GIOP
