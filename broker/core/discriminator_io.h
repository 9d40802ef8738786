// How a union discriminator or label moves: held as a 32-bit long, it travels
// with the primitive of the discriminator's kind and is widened on the way in
// (short and char with their sign, unsigned short and octet with zeros). Only
// the integral kinds, boolean, char and enum have a form.
#pragma once

#include <cstdint>

#include "broker/core/transport_in_stream.h"
#include "broker/core/transport_out_stream.h"
#include "broker/core/type_kind.h"

namespace qv {

// Writes `d` in the form of discriminator kind `kind`; 0 for a kind without one.
inline int WriteDiscriminator(_Nembro_Transport_OutStream& out, int32_t kind, int32_t d)
{
    switch (kind) {
    case tk_short: return out.write_short(static_cast<int16_t>(d));
    case tk_long: return out.write_long(d);
    case tk_ushort: return out.write_ushort(static_cast<uint16_t>(d));
    case tk_ulong:
    case tk_enum: return out.write_ulong(static_cast<uint32_t>(d));
    case tk_boolean: return out.write_boolean(d);
    case tk_char: return out.write_char(static_cast<char>(d));
    case tk_octet: return out.write_octet(static_cast<uint8_t>(d));
    default: return 0;
    }
}

// Reads a value of discriminator kind `kind` into *d, widened; 0 when the read
// fails or the kind has no form (nothing is read then).
inline int ReadDiscriminator(_Nembro_Transport_InStream& in, int32_t kind, int32_t* d)
{
    switch (kind) {
    case tk_short: {
        int16_t v = 0;
        if (!in.read_short(&v)) return 0;
        *d = v;
        return 1;
    }
    case tk_long: return in.read_long(d);
    case tk_ushort: {
        uint16_t v = 0;
        if (!in.read_ushort(&v)) return 0;
        *d = v;
        return 1;
    }
    case tk_ulong:
    case tk_enum: {
        uint32_t v = 0;
        if (!in.read_ulong(&v)) return 0;
        *d = static_cast<int32_t>(v);
        return 1;
    }
    case tk_boolean: return in.read_boolean(d);
    case tk_char: {
        char v = 0;
        if (!in.read_char(&v)) return 0;
        *d = static_cast<signed char>(v);
        return 1;
    }
    case tk_octet: {
        uint8_t v = 0;
        if (!in.read_octet(&v)) return 0;
        *d = v;
        return 1;
    }
    default: return 0;
    }
}

} // namespace qv
