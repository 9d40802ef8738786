// The CDR input stream over octets from a device, read as a program that the
// input itself chooses: byte 0 is the sender's byte-order flag, byte 1 the
// program's length, then one operation per program byte, then the octets.
#include <cstdint>
#include <cstdlib>

#include "broker/core/nembro_string.h"
#include "broker/core/qvl_octet_sequence.h"
#include "broker/transport/cdr/iop_sequence_in_stream.h"

namespace {

// One read of the program; false once the stream has failed.
bool readOne(CDR::InStream& in, uint8_t op)
{
    switch (op % 13) {
    case 0: { uint8_t v; return in.read_octet(&v); }
    case 1: { int32_t v; return in.read_boolean(&v); }
    case 2: { char v; return in.read_char(&v); }
    case 3: { int16_t v; return in.read_short(&v); }
    case 4: { uint16_t v; return in.read_ushort(&v); }
    case 5: { int32_t v; return in.read_long(&v); }
    case 6: { uint32_t v; return in.read_ulong(&v); }
    case 7: { float v; return in.read_float(&v); }
    case 8: { double v; return in.read_double(&v); }
    case 9: { int32_t indirect; uint32_t kind; int32_t index; return in.read_kind(&indirect, &kind, &index); }
    case 10: { unsigned char octets[16]; return in.read_octets(octets, op % 17); }
    case 11: { _Nembro_String s; return s._unmarshal(in); }
    default: { _QVL_Sequence<unsigned char> seq; return seq._unmarshal(in); }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const size_t programLength = data[1];
    if (size < 2 + programLength) return 0;
    const uint8_t* program = data + 2;
    const uint8_t* octets = program + programLength;
    _IOP_SequenceInStream in(static_cast<int32_t>(size - 2 - programLength), octets);
    in.set_byte_order(data[0] & 1);
    for (size_t i = 0; i < programLength; ++i)
        if (!readOne(in, program[i])) break;
    return 0;
}
