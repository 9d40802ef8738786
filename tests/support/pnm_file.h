// The binary PGM and PPM files that the emulator keeps of its pages and the
// reference decoder writes: a header of magic, width, height and largest
// sample value, one white-space octet, then the samples.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct PnmImage {
    int width = 0, height = 0, components = 0;
    std::vector<uint8_t> samples;  // height rows of width × components samples
};

// The file's image; one of no samples when it cannot be read.
inline PnmImage ReadPnm(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    PnmImage image;
    std::string magic;
    int maxval = 0;
    in >> magic >> image.width >> image.height >> maxval;
    in.get();
    image.components = magic == "P6" ? 3 : 1;
    image.samples.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return image;
}
