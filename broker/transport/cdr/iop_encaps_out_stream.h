// CDR encapsulation output: a sequence stream that begins with the writer's
// byte-order octet, so everything after it aligns relative to that octet.
#pragma once

#include <cstdint>

#include "broker/transport/cdr/iop_sequence_out_stream.h"

class _IOP_EncapsOutStream : public _IOP_SequenceOutStream {
public:
    // The byte-order octet is written at once; when even that fails (no
    // memory), every later write fails too.
    explicit _IOP_EncapsOutStream(int32_t initialSize) : _IOP_SequenceOutStream(initialSize)
    {
        write_boolean(byte_order());
    }
    // to_octet_seq gives the encapsulation, byte-order octet included.
};
