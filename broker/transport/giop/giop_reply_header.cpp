/*
 * Encodes and decodes what precedes a reply's status, giving 0 once a step fails.
 */
#include "broker/transport/giop/giop_reply_header.h"

#include "broker/core/transport_in_stream.h"
#include "broker/core/transport_out_stream.h"
#include "broker/transport/giop/giop_service_context.h"

namespace GIOP {

int ReplyHeader::encode(_Nembro_Transport_OutStream& out) const
{
    // The long 0 is the count of an empty context list.
    return out.write_long(0) && out.write_ulong(requestId) ? 1 : 0;
}

int ReplyHeader::decode(_Nembro_Transport_InStream& in)
{
    // Contexts vary in length, so they are decoded just to reach the id.
    ServiceContextList discarded;
    return decodeServiceContexts(discarded, in) && in.read_ulong(&requestId) ? 1 : 0;
}

}  // namespace GIOP
