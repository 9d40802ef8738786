/*
 * Writes and reads the version as two octets, major first; decode stores what it read before
 * judging it, so a refused version stays in the fields.
 */
#include "broker/transport/giop/giop_version.h"

#include "broker/core/transport_in_stream.h"
#include "broker/core/transport_out_stream.h"

namespace GIOP {

int Version::encode(_Nembro_Transport_OutStream& out) const
{
    return out.write_char(major) && out.write_char(minor) ? 1 : 0;
}

int Version::decode(_Nembro_Transport_InStream& in)
{
    if (!in.read_char(&major) || !in.read_char(&minor)) return 0;
    return major == 1 && minor == 0 ? 1 : 0;
}

}  // namespace GIOP
