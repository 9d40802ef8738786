// What a first-generation input source says of its document feeder: page
// order, end-of-page detection, a scroll-fed path and the orientations of
// duplex output.
#pragma once

#include "broker/broker.h"

#define ADF_PROPERTIES_MEMBERS(M)                                    \
    M(qv::Boolean, adfReverseOrder)                                 \
    M(qv::Boolean, detectEndOfPage)                                 \
    M(qv::Boolean, scrollFed)                                       \
    M(qv::Owned<_QVL_Sequence<uint32_t>>, duplexOutputOrientations)

class AdfProperties : public qv::Record<AdfProperties> {
    QVL_RECORD(AdfProperties, ADF_PROPERTIES_MEMBERS)
};
