// Synthetic pages for the JPEG tests and benchmark: photographic-looking
// gradients with noise, hard-edged bars and checkerboards, and a document page
// with text-like strokes; and their encoding by the reference encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    int comps = 0;                 // 1 grey, 3 RGB
    std::vector<uint8_t> samples;  // interleaved, row by row
};

// Smooth gradients and blobs with per-pixel noise.
Picture photoPicture(int width, int height, int comps, uint32_t seed);
// Colour bars over a checkerboard: hard edges only.
Picture barsPicture(int width, int height, int comps);
// A document page: white paper, lines of text-like strokes, a photograph, noise.
Picture documentPage(int width, int height, uint32_t seed);

// Encodes the picture with the reference encoder (`cjpeg` and its arguments);
// an empty result when the encoder failed.
std::vector<uint8_t> encodeWithReference(const Picture& picture, const std::string& args);
