// One colour mode of a first-generation input source: its preview and pixel
// order flags, grey channels, dithering, depth, resolution ranges and the
// compressions it offers with their quality range.
#pragma once

#include "broker/broker.h"
#include "protocol/scan/range_value.h"

#define COLOR_MODE_MEMBERS(M)                                 \
    M(qv::ULong, colorModeType)                              \
    M(qv::Boolean, previewSupported)                         \
    M(qv::Boolean, rgbPixelOrder)                            \
    M(qv::Owned<_QVL_Sequence<uint32_t>>, greyChannels)      \
    M(qv::Boolean, bwDither)                                 \
    M(qv::ULong, bitDepth)                                   \
    M(qv::Owned<RangeValue>, xResolution)                    \
    M(qv::Owned<RangeValue>, yResolution)                    \
    M(qv::Owned<_QVL_Sequence<uint32_t>>, compressionTypes)  \
    M(qv::Owned<RangeValue>, compressionQFactor)

class ColorMode : public qv::Record<ColorMode> {
    QVL_RECORD(ColorMode, COLOR_MODE_MEMBERS)

public:
    static constexpr uint32_t kSequenceChunk = 4;
};
