// The PNG files that the scan host writes, read back for the tests: IHDR,
// IDAT chunks of one zlib stream with every row led by filter type 0, IEND,
// each chunk's CRC checked, so that a header written over at the end must
// hold its rows and its CRC alike.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/pnm_file.h"

namespace png_file_detail {

inline uint32_t BigEndian32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

}  // namespace png_file_detail

// The file's image of 8-bit grey or RGB rows (ISO 15948); nullopt for
// anything else, a chunk whose CRC is wrong among it, or rows that are more
// or fewer than IHDR tells.
inline std::optional<PnmImage> ReadPng(const std::filesystem::path& path)
{
    using png_file_detail::BigEndian32;
    using Bytes = std::vector<uint8_t>;
    std::ifstream in(path, std::ios::binary);
    const Bytes png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    static const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), png.begin()))
        return std::nullopt;
    PnmImage image;
    Bytes packed;
    for (size_t at = kSignature.size(); at + 12 <= png.size();) {
        const uint32_t length = BigEndian32(png, at);
        if (length > png.size() - at - 12) return std::nullopt;
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        const size_t data = at + 8;
        if (crc32(0, png.data() + at + 4, length + 4) != BigEndian32(png, data + length)) return std::nullopt;
        if (type == "IHDR" && length == 13) {
            image.width = static_cast<int>(BigEndian32(png, data));
            image.height = static_cast<int>(BigEndian32(png, data + 4));
            if (png[data + 8] != 8 || (png[data + 9] != 0 && png[data + 9] != 2)) return std::nullopt;
            image.components = png[data + 9] == 2 ? 3 : 1;
        } else if (type == "IDAT") {
            packed.insert(packed.end(), png.begin() + data, png.begin() + data + length);
        }
        at = data + length + 4;
    }
    const size_t stride = size_t(image.width) * image.components + 1;
    Bytes raw(stride * image.height);
    uLongf rawSize = static_cast<uLongf>(raw.size());
    if (image.components == 0 ||
        uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
        rawSize != raw.size())
        return std::nullopt;
    for (int y = 0; y < image.height; ++y) {
        if (raw[y * stride] != 0) return std::nullopt;
        image.samples.insert(image.samples.end(), raw.begin() + y * stride + 1, raw.begin() + (y + 1) * stride);
    }
    return image;
}
