// The GIOP version pair, major then minor, as message headers and profile
// bodies carry it. Only 1.0 is spoken.
#pragma once

#include <cstdint>

class _Nembro_Transport_InStream;
class _Nembro_Transport_OutStream;

namespace GIOP {

struct Version {
    char major = 1;
    char minor = 0;

    // The two octets with write_char; the stream's result.
    int encode(_Nembro_Transport_OutStream& out) const;
    // The two octets with read_char; 0 on a short read or any version but 1.0.
    int decode(_Nembro_Transport_InStream& in);
};

}  // namespace GIOP
