// One input source of a second-generation device: its window, whether it is
// online, its kind, its colour modes and its feeder properties, all as
// members of their own.
#pragma once

#include "broker/broker.h"
#include "protocol/scan2/color_mode2.h"

// The window's and the feeder's members stand where the first generation
// nests them, under the same names.
#define INPUT_SOURCE2_MEMBERS(M)                                   \
    M(qv::Long, xStart)                                           \
    M(qv::Long, xExtent)                                          \
    M(qv::Long, yStart)                                           \
    M(qv::Long, yExtent)                                          \
    M(qv::Boolean, online)                                        \
    M(qv::ULong, inputSourceType)                                 \
    M(qv::Owned<_QVL_Sequence<ColorMode2>>, colorModes)           \
    M(qv::Boolean, adfReverseOrder)                               \
    M(qv::Boolean, detectEndOfPage)                               \
    M(qv::Boolean, scrollFed)                                     \
    M(qv::Owned<_QVL_Sequence<uint32_t>>, duplexOutputOrientations)

class InputSource2 : public qv::Record<InputSource2> {
    QVL_RECORD(InputSource2, INPUT_SOURCE2_MEMBERS)

public:
    static constexpr uint32_t kSequenceChunk = 4;
};
