// The device's codes that a job ticket carries, as plain numbers of the
// ticket records.
#pragma once

#include <cstdint>

namespace ticket_code {

// colorMode
inline constexpr uint32_t kSrgb = 1;
inline constexpr uint32_t kSycc = 4;
inline constexpr uint32_t kGrey = 6;
inline constexpr uint32_t kColorS3L = 11;

// inputSource
inline constexpr uint32_t kAdfSimplex = 1;
inline constexpr uint32_t kAdfDuplex = 2;
inline constexpr uint32_t kPlaten = 3;
inline constexpr uint32_t kTmaFilm = 4;
inline constexpr uint32_t kTmaSlide = 5;

// compression
inline constexpr uint32_t kCompressionNone = 1;
inline constexpr uint32_t kCompressionJpeg = 2;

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
