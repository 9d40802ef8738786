// The extended capability answer: the model, whether the device may need its
// CCD rows realigned (a number, any value but 0 meaning it may), and the
// resolution entries of each input source.
#pragma once

#include "broker/broker.h"
#include "protocol/scan2/input_source2x.h"

#define SCAN_CAPABILITIES2X_MEMBERS(M)                        \
    M(qv::String, modelId)                                   \
    M(qv::ULong, mayNeedRealignment)                         \
    M(qv::Owned<_QVL_Sequence<InputSource2x>>, inputSources)

class ScanCapabilities2x : public qv::Record<ScanCapabilities2x> {
    QVL_RECORD(ScanCapabilities2x, SCAN_CAPABILITIES2X_MEMBERS)
};
