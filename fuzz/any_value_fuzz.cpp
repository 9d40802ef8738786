// An any value from a peer: its type code (with indirections, recursive types
// and every kind) and the content that the type code makes, read from CDR
// octets whose byte 0 is the sender's byte-order flag. What was read is then
// written again and copied.
#include <cstdint>
#include <cstdlib>

#include "broker/core/any.h"
#include "broker/transport/cdr/iop_sequence_in_stream.h"
#include "broker/transport/cdr/iop_sequence_out_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    _IOP_SequenceInStream in(static_cast<int32_t>(size - 1), data + 1);
    in.set_byte_order(data[0] & 1);
    _QVL_Any any;
    if (!in.read(any)) return 0;
    _IOP_SequenceOutStream out(256);
    out.write(any);
    _Nembro_Value copy = any._clone();
    copy.release();
    return 0;
}
