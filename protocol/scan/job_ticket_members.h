// The members both generations of job ticket begin with, in wire order: the
// resolutions, the window in the device's coordinate unit, compression,
// colour mode, input source, grey channel, depth, the lineart and preview
// switches and the coordinate code.
#pragma once

#include "broker/broker.h"

#define JOB_TICKET_COMMON_MEMBERS(M)   \
    M(qv::Long, xResolution)          \
    M(qv::Long, yResolution)          \
    M(qv::Long, xStart)               \
    M(qv::Long, xExtent)              \
    M(qv::Long, yStart)               \
    M(qv::Long, yExtent)              \
    M(qv::ULong, compression)         \
    M(qv::Long, compressionQFactor)   \
    M(qv::ULong, colorMode)           \
    M(qv::ULong, inputSource)         \
    M(qv::ULong, greyChannel)         \
    M(qv::ULong, bitDepth)            \
    M(qv::Boolean, bwDither)          \
    M(qv::Boolean, preview)           \
    M(qv::ULong, coordinates)
