// One colour mode of a second-generation input source: the first
// generation's colour mode with its ranges spelled out member by member.
#pragma once

#include "broker/broker.h"

#define COLOR_MODE2_MEMBERS(M)                               \
    M(qv::ULong, colorModeType)                             \
    M(qv::Boolean, previewSupported)                        \
    M(qv::Boolean, rgbPixelOrder)                           \
    M(qv::Owned<_QVL_Sequence<uint32_t>>, greyChannels)     \
    M(qv::Boolean, bwDither)                                \
    M(qv::ULong, bitDepth)                                  \
    M(qv::Long, minimumXResolution)                         \
    M(qv::Long, maximumXResolution)                         \
    M(qv::Long, minimumYResolution)                         \
    M(qv::Long, maximumYResolution)                         \
    M(qv::Owned<_QVL_Sequence<uint32_t>>, compressionTypes) \
    M(qv::Long, minCompressionQFactor)                      \
    M(qv::Long, maxCompressionQFactor)

class ColorMode2 : public qv::Record<ColorMode2> {
    QVL_RECORD(ColorMode2, COLOR_MODE2_MEMBERS)

public:
    static constexpr uint32_t kSequenceChunk = 4;
};
