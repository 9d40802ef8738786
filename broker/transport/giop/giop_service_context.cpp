#include "broker/transport/giop/giop_service_context.h"

#include "broker/core/transport_in_stream.h"
#include "broker/core/transport_out_stream.h"

namespace GIOP {

namespace {

// The id and the data's length: the least a context occupies on the wire.
constexpr uint32_t kLeastContextOctets = 8;

}  // namespace

int ServiceContext::encode(_Nembro_Transport_OutStream& out) const
{
    return out.write_ulong(contextId) && contextData.marshal(out) ? 1 : 0;
}

int ServiceContext::decode(_Nembro_Transport_InStream& in)
{
    return in.read_ulong(&contextId) && contextData.unmarshal(in) ? 1 : 0;
}

int encodeServiceContexts(const ServiceContextList& list, _Nembro_Transport_OutStream& out)
{
    const uint32_t n = list.length();
    if (!out.write_long(static_cast<int32_t>(n))) return 0;
    for (uint32_t i = 0; i < n; ++i)
        if (!list[i].encode(out)) return 0;
    return 1;
}

int decodeServiceContexts(ServiceContextList& list, _Nembro_Transport_InStream& in)
{
    int32_t count = 0;
    if (!in.read_long(&count)) return 0;
    if (count < 0) return 0;
    const uint32_t n = static_cast<uint32_t>(count);
    uint32_t left = 0;
    if (in.octets_left(&left) && n > left / kLeastContextOctets) return 0;
    if (!list.length(0)) return 0;
    // One at a time: a streamed message cannot say how many octets remain,
    // so the list grows only as contexts are actually read.
    for (uint32_t i = 0; i < n; ++i) {
        ServiceContext context;
        if (!context.decode(in)) return 0;
        if (list.append(context) == ServiceContextList::kNoIndex) return 0;
    }
    return 1;
}

}  // namespace GIOP
