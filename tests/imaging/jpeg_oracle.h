// The reference decoder: decodes a JPEG stream to YCbCr (or grey) with plain
// replication of subsampled chroma and the accurate integer transform.
#pragma once

#include <cstdint>
#include <vector>

struct OracleImage {
    int width = 0;
    int height = 0;
    int comps = 0;
    std::vector<uint8_t> samples;  // interleaved rows
};

// False when the reference decoder refuses the stream.
bool oracleDecode(const std::vector<uint8_t>& jpeg, OracleImage& out);
