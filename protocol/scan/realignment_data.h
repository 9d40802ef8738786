// One exchange of realignment offsets: the per-channel offsets and the next
// run of per-column offsets (sixteenths of a row), with how many the client
// wants and already holds. The client sends back what the previous reply left.
#pragma once

#include "broker/broker.h"

#define REALIGNMENT_DATA_MEMBERS(M)                           \
    M(qv::Boolean, cancel)                                   \
    M(qv::Owned<_QVL_Sequence<uint16_t>>, channel_offsets)   \
    M(qv::Owned<_QVL_Sequence<uint16_t>>, offsets)           \
    M(qv::ULong, offsets_size)                               \
    M(qv::ULong, offset_read)

class RealignmentData : public qv::Record<RealignmentData> {
    QVL_RECORD(RealignmentData, REALIGNMENT_DATA_MEMBERS)
};
