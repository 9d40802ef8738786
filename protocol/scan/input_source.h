// One input source of a first-generation device: its window, whether it is
// online, its kind, its colour modes and its feeder properties, which every
// source carries.
#pragma once

#include "broker/broker.h"
#include "protocol/scan/adf_properties.h"
#include "protocol/scan/color_mode.h"
#include "protocol/scan/scan_window.h"

#define INPUT_SOURCE_MEMBERS(M)                          \
    M(qv::Owned<ScanWindow>, cleanWindow)               \
    M(qv::Boolean, online)                              \
    M(qv::ULong, inputSourceType)                       \
    M(qv::Owned<_QVL_Sequence<ColorMode>>, colorModes)  \
    M(qv::Owned<AdfProperties>, adfProperties)

class InputSource : public qv::Record<InputSource> {
    QVL_RECORD(InputSource, INPUT_SOURCE_MEMBERS)

public:
    static constexpr uint32_t kSequenceChunk = 5;
};
