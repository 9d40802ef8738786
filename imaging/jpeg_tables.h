// Constant tables of the JPEG decoder: the zig-zag order, the scale factors
// of the inverse transform, and the example tables of T.81 Annex K that the
// short header installs.
#pragma once

#include <array>

#include "platform/windows_types.h"

// For each zig-zag index, the position in a row-major 8x8 block (T.81 A.3.6).
// Sixteen spare entries point at the last position, so that a run that a
// corrupt stream pushes past 63 still lands inside the block.
extern const BYTE kZigzagPos[64 + 16];

// Scale factors of the inverse transform, zig-zag order: s(u) * s(v) / 8.
extern const float kAanScale[64];

// Quantisation tables K.1 (luminance) and K.2 (chrominance), zig-zag order.
extern const std::array<BYTE, 64> kAnnexKLumaQuant;
extern const std::array<BYTE, 64> kAnnexKChromaQuant;

// A Huffman table as a segment gives it: 16 code counts, then the values.
struct HuffSpec {
    BYTE counts[16];
    const BYTE* values;
};

extern const HuffSpec kAnnexKLumaDc;    // K.3
extern const HuffSpec kAnnexKChromaDc;  // K.4
extern const HuffSpec kAnnexKLumaAc;    // K.5
extern const HuffSpec kAnnexKChromaAc;  // K.6
// K.5 with its single 15-bit code made a 16-bit one, as devices encode it.
extern const HuffSpec kDeviceLumaAc;

// Stores the quantisation values q (zig-zag order) already multiplied by the
// transform's scale factors in 16.16 fixed point, so that dequantising is one
// multiply and shift per coefficient.
void scaleQuantTable(const WORD q[64], LONG out[64]);

// The entry t of a base table scaled by a quality factor f (50 keeps it),
// kept within 1..255.
WORD qualityScaled(BYTE t, BYTE f);
