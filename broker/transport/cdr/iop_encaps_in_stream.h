// CDR encapsulation input: reads the first octet as the writer's byte order
// and decodes the rest in that order, aligned relative to that octet.
#pragma once

#include "broker/transport/cdr/iop_sequence_in_stream.h"

class _IOP_EncapsInStream : public _IOP_SequenceInStream {
public:
    // Reads the octets of `seq`, which must outlive the stream. On an empty
    // sequence the stream is made all the same and every read fails.
    explicit _IOP_EncapsInStream(const _IOP_OctetSeq& seq) : _IOP_SequenceInStream(seq)
    {
        int32_t order = 0;
        if (read_boolean(&order)) set_byte_order(order);
    }
};
