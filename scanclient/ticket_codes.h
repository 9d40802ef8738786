// The device's codes that a job ticket carries, as plain numbers of the
// ticket records. Colour modes, sources and compressions are the codes the
// capability answers name.
#pragma once

#include <cstdint>

#include "scanclient/capability_rules.h"

namespace ticket_code {

// colorMode
using capability::kColorS3L;
using capability::kGrey;
using capability::kSrgb;
using capability::kSycc;

// inputSource
inline constexpr uint32_t kAdfSimplex = capability::kAdf;
using capability::kAdfDuplex;
using capability::kPlaten;
using capability::kTmaFilm;
using capability::kTmaSlide;

// compression
using capability::kCompressionJpeg;
using capability::kCompressionNone;

// greyChannel
inline constexpr uint32_t kGreyRed = 1;
inline constexpr uint32_t kGreyBlue = 2;
inline constexpr uint32_t kGreyGreen = 3;
inline constexpr uint32_t kGreyNtsc = 5;

// coordinates: the window is in the device's own units.
inline constexpr uint32_t kDeviceCoordinates = 1;

// transportType
inline constexpr uint32_t kTransportUsb = 1;
inline constexpr uint32_t kTransportIp = 2;

// The device's data interface on the still-image channel.
inline constexpr uint8_t kUsbClass = 255;
inline constexpr uint8_t kUsbSubclass = 204;
inline constexpr uint8_t kUsbProtocol = 0;

// First-generation duplex preferences.
inline constexpr uint32_t kDuplexFirstPreference = 1;
inline constexpr uint32_t kDuplexSecondPreference = 3;

}  // namespace ticket_code
