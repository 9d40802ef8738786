// Decodes a JPEG stream through a one-transform pipeline, the way the scan
// job client does: input in pieces of a given size, rows read out until the
// pipeline is done or fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/image_traits.h"
#include "platform/windows_types.h"

struct PipelineDecode {
    WORD result = 0;            // the last ipConvert result
    ImageTraits traits{};       // the output traits once known
    std::vector<uint8_t> rows;  // every byte written
};

// info0 and info1 are the decoder's info[0] (block mode) and info[1] (device
// mode). `room` bytes of output are offered per call.
PipelineDecode decodeWithPipeline(const std::vector<uint8_t>& jpeg, size_t chunk, LONGLONG info0 = 0,
                                  LONGLONG info1 = 0, DWORD room = 1u << 20);
