/*
 * Converts frame headers, control codes and status payloads to big-endian octets and back, holding
 * no state. Decoding gives a value only when the input has the expected shape, so a caller tests
 * the optional before using it.
 */
#include "platform/still_image_frame.h"

#include "platform/still_image_limits.h"

namespace {

std::array<uint8_t, 4> BigEndian(uint32_t value)
{
    // Shifts work on the value, not on its storage, so the host's byte order does not matter:
    // 0x00010203 gives 00 01 02 03.
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

uint32_t FromBigEndian(std::span<const uint8_t, 4> octets)
{
    return uint32_t{octets[0]} << 24 | uint32_t{octets[1]} << 16 | uint32_t{octets[2]} << 8 | octets[3];
}

}  // namespace

std::array<uint8_t, kFrameHeaderSize> EncodeFrameHeader(FrameKind kind, uint32_t length)
{
    auto n = BigEndian(length);
    return {static_cast<uint8_t>(kind), n[0], n[1], n[2], n[3]};
}

std::optional<FrameHeader> DecodeDeviceFrameHeader(std::span<const uint8_t, kFrameHeaderSize> octets)
{
    auto kind = static_cast<FrameKind>(octets[0]);
    // The cast accepts any octet, so the kind is compared here; a CONTROL frame is refused too.
    if (kind != FrameKind::Data && kind != FrameKind::Status) return std::nullopt;
    uint32_t length = FromBigEndian(octets.subspan<1, 4>());
    if (length > kMaxFramePayload) return std::nullopt;
    return FrameHeader{kind, length};
}

std::array<uint8_t, kControlCodeSize> EncodeControlCode(DWORD code) { return BigEndian(code); }

std::optional<DWORD> DecodeStatus(std::span<const uint8_t> payload)
{
    if (payload.size() != kStatusSize) return std::nullopt;
    return FromBigEndian(payload.first<kStatusSize>());
}
