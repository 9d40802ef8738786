// One resolution entry of an input source in a colour mode and bit depth:
// its lowest and highest resolution, the CCD lines it uses, and a multiplier
// that is 1 for a continuous range and otherwise the step of a discrete one.
#pragma once

#include "broker/broker.h"

#define QUANTIZATION_MEMBERS(M)   \
    M(qv::ULong, colorModeType)  \
    M(qv::ULong, bitDepth)       \
    M(qv::Long, minQuantRes)     \
    M(qv::Long, maxQuantRes)     \
    M(qv::Long, NumCCD)          \
    M(qv::Long, Multiplier)

class Quantization : public qv::Record<Quantization> {
    QVL_RECORD(Quantization, QUANTIZATION_MEMBERS)

public:
    static constexpr uint32_t kSequenceChunk = 6;
};
