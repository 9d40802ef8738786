// The extended answer's view of one input source: whether its resolutions
// are bound to its entries, its kind, the entries and its horizontal
// magnification correction.
#pragma once

#include "broker/broker.h"
#include "protocol/scan2/quantization.h"

#define INPUT_SOURCE2X_MEMBERS(M)                              \
    M(qv::Boolean, needsQuantization)                         \
    M(qv::ULong, inputSourceType)                             \
    M(qv::Owned<_QVL_Sequence<Quantization>>, quantization)   \
    M(qv::Long, xMagCorrect)

class InputSource2x : public qv::Record<InputSource2x> {
    QVL_RECORD(InputSource2x, INPUT_SOURCE2X_MEMBERS)

public:
    static constexpr uint32_t kSequenceChunk = 6;
};
