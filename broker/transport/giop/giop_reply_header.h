// The GIOP 1.0 reply header (GIOP 15.4.3) that follows a Reply's message
// header. The reply status after it is written and read by whoever builds or
// takes the reply body.
#pragma once

#include <cstdint>

class _Nembro_Transport_InStream;
class _Nembro_Transport_OutStream;

namespace GIOP {

enum ReplyStatus : uint32_t {
    NO_EXCEPTION = 0,
    USER_EXCEPTION = 1,
    SYSTEM_EXCEPTION = 2,
    LOCATION_FORWARD = 3,
};

struct ReplyHeader {
    // No service contexts, then the request id.
    int encode(_Nembro_Transport_OutStream& out) const;
    // Reads past the service contexts (their content is not kept) to the
    // request id.
    int decode(_Nembro_Transport_InStream& in);

    uint32_t requestId = 0;
};

}  // namespace GIOP
