// The frames that carry a still-image device's traffic over its stand-in
// socket, both ways: kind (1 octet), payload length (4 octets, big-endian),
// payload. A frame is one transfer, so transfer boundaries and zero-length
// transfers survive the byte stream.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/windows_types.h"

enum class FrameKind : uint8_t {
    Data = 1,     // one transfer, either way; zero length allowed
    Control = 2,  // host to device: control code (4 octets, big-endian), then the input
    Status = 3,   // device to host: the Win32 code answering a control (4 octets, big-endian)
};

inline constexpr std::size_t kFrameHeaderSize = 5;
inline constexpr std::size_t kControlCodeSize = 4;
inline constexpr std::size_t kStatusSize = 4;

struct FrameHeader {
    FrameKind kind;
    uint32_t length;
};

// The header octets of a frame of `kind` carrying `length` payload octets.
std::array<uint8_t, kFrameHeaderSize> EncodeFrameHeader(FrameKind kind, uint32_t length);

// The header of a frame the device sent; nullopt when its kind is not one a
// device sends (DATA or STATUS) or its length passes kMaxFramePayload.
std::optional<FrameHeader> DecodeDeviceFrameHeader(std::span<const uint8_t, kFrameHeaderSize> octets);

// The control code as it leads a CONTROL frame's payload.
std::array<uint8_t, kControlCodeSize> EncodeControlCode(DWORD code);

// The Win32 code a STATUS payload carries; nullopt when it is not 4 octets.
std::optional<DWORD> DecodeStatus(std::span<const uint8_t> payload);
