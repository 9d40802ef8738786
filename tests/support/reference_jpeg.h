// The reference JPEG decoder (libjpeg-turbo's djpeg, a Linux program on both
// systems), which the end-to-end tests hold the driver's decoded pages to.
#pragma once

#include <filesystem>

namespace qv::test {

// Decodes the JFIF file `jpeg` into the PNM file `pnm`, without the fancy
// upsampling's smoothing when `noSmooth`; false when it failed or did not end
// in time. Both are paths that Linux programs see under the same name.
bool DecodeWithReference(const std::filesystem::path& jpeg, const std::filesystem::path& pnm, bool noSmooth);

}  // namespace qv::test
