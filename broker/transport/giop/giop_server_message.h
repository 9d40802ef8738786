// The server side's reading of one incoming GIOP message, shared by the
// transports' servers: a Request runs through the transport's dispatch frame
// on a thread of its own while the serving thread waits for its arguments.
#pragma once

#include "broker/transport/giop/giop_request_header.h"

class _GIOP_DispatchFrame;
class _Nembro_Transport_ListeningPoint;

namespace GIOP_Transport {

class InStream;

// Makes the transport's frame for `header` received on `point`; null when
// memory runs out.
using MakeDispatchFrame = _GIOP_DispatchFrame* (*)(_Nembro_Transport_ListeningPoint* point,
                                                   const GIOP::RequestHeader& header);

// What the serving thread does with a request's thread once its arguments
// were read.
enum class RequestThread { Join, Detach };

// Reads one message from `point`: a Request is served (1), a LocateRequest
// taken without answer (1); any other type, a failed read or a refused
// request gives 0. The input stream is given back in every case.
int ServeMessage(_Nembro_Transport_ListeningPoint& point, MakeDispatchFrame make, RequestThread after);

// Serves one Request whose header follows in `in`: 1 once its thread has read
// the arguments (and, for Join, finished); 0 when the header or the object
// key is refused or no thread starts.
int ServeRequest(GIOP_Transport::InStream& in, _Nembro_Transport_ListeningPoint& point, MakeDispatchFrame make,
                 RequestThread after);

}  // namespace GIOP_Transport
