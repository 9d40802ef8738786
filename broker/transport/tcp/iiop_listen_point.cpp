/*
 * Writes and reads host before port; a failed host leaves the port untouched.
 */
#include "broker/transport/tcp/iiop_listen_point.h"

namespace IIOP {

int ListenPoint::marshal(_Nembro_Transport_OutStream& out) { return out.write(host) && out.write_ushort(port); }

int ListenPoint::unmarshal(_Nembro_Transport_InStream& in) { return in.read(host) && in.read_ushort(&port); }

} // namespace IIOP
