// The port of an end point written as text: "host;port" for a connection,
// "host:port" for the server's own listening socket.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace IIOP_Transport {

// The port that the first kEndpointPortDigits characters of `text` name:
// decimal digits only, at most 65535. Nothing for an empty text, any other
// character or a larger number, for a port that wrapped would reach another
// service.
std::optional<uint16_t> ParseEndpointPort(std::string_view text);

}  // namespace IIOP_Transport
