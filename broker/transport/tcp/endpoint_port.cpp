#include "broker/transport/tcp/endpoint_port.h"

#include "broker/transport/transport_limits.h"

namespace IIOP_Transport {

std::optional<uint16_t> ParseEndpointPort(std::string_view text)
{
    const std::string_view digits = text.substr(0, kEndpointPortDigits);
    if (digits.empty()) return std::nullopt;
    uint32_t port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + static_cast<uint32_t>(c - '0');
        // Checked per digit: ten digits could pass 32 bits before the end.
        if (port > UINT16_MAX) return std::nullopt;
    }
    return static_cast<uint16_t>(port);
}

}  // namespace IIOP_Transport
