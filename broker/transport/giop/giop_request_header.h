// The GIOP 1.0 request header (GIOP 15.4.2) that follows a Request's message
// header; the in and inout arguments follow it.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/transport/cdr/iop_octet_seq.h"
#include "broker/transport/giop/giop_service_context.h"

namespace GIOP {

struct RequestHeader {
    RequestHeader() = default;
    // Duplicates the service-context list; shares the sequences and the string.
    RequestHeader(const RequestHeader& other) = default;
    RequestHeader& operator=(const RequestHeader& other) = default;

    // Contexts, request id, response expected, object key, operation,
    // requesting principal; the first failed write ends it with 0.
    int encode(_Nembro_Transport_OutStream& out) const;
    // The same fields in the same order; stops at the first failure with 0.
    int decode(_Nembro_Transport_InStream& in);

    ServiceContextList serviceContexts;
    uint32_t requestId = 0;
    int32_t responseExpected = 0;
    _IOP_OctetSeq objectKey;
    _Nembro_String operation;
    _IOP_OctetSeq requestingPrincipal;
};

}  // namespace GIOP
