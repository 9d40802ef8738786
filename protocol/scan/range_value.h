// An inclusive range of the capability answers.
#pragma once

#include "broker/broker.h"

#define RANGE_VALUE_MEMBERS(M) \
    M(qv::Long, minimum)      \
    M(qv::Long, maximum)

class RangeValue : public qv::Record<RangeValue> {
    QVL_RECORD(RangeValue, RANGE_VALUE_MEMBERS)
};
