// A GIOP service context: a context id and its data as an octet sequence.
#pragma once

#include <cstdint>

#include "broker/core/ms_seq.h"
#include "broker/transport/cdr/iop_octet_seq.h"

namespace GIOP {

struct ServiceContext {
    uint32_t contextId = 0;
    _IOP_OctetSeq contextData;

    // The ulong id, then the data; the stream's result.
    int encode(_Nembro_Transport_OutStream& out) const;
    int decode(_Nembro_Transport_InStream& in);
};

using ServiceContextList = MS_Seq<ServiceContext>;

// A long count, then that many contexts.
int encodeServiceContexts(const ServiceContextList& list, _Nembro_Transport_OutStream& out);
// Replaces `list` with what the stream holds. A count that is negative or
// larger than the octets left (each context takes at least eight) is refused
// before anything is stored.
int decodeServiceContexts(ServiceContextList& list, _Nembro_Transport_InStream& in);

}  // namespace GIOP
