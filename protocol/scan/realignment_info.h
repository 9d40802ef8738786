// Whether the page just started needs its rows realigned, and how many
// column and channel offsets the device has for it.
#pragma once

#include "broker/broker.h"

#define REALIGNMENT_INFO_MEMBERS(M)    \
    M(qv::Boolean, cancel)            \
    M(qv::Boolean, needsRealignment)  \
    M(qv::ULong, lColumns)            \
    M(qv::ULong, lMaxOffset)          \
    M(qv::ULong, lChannels)

class RealignmentInfo : public qv::Record<RealignmentInfo> {
    QVL_RECORD(RealignmentInfo, REALIGNMENT_INFO_MEMBERS)
};
