/*
 * Checks that the text of a port is accepted only when its first ten characters, or all of a
 * shorter text, are digits with a value of at most 65535.
 */
#include "broker/transport/tcp/endpoint_port.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(EndpointPort, DigitsUpTo65535NameAPortAndNothingElseDoes)
{
    // 4294967296 is 2 to the power 32. Kept in 32 bits it would wrap to 0 and pass as a port.
    struct Case {
        const char* text;
        std::optional<uint16_t> port;
    } const cases[] = {
        {"9500", 9500},
        {"0", 0},
        {"65535", 65535},
        {"0000009500", 9500},
        // Only the first ten characters are read.
        {"0000009500123", 9500},
        {"65536", std::nullopt},
        {"70000", std::nullopt},
        {"4294967296", std::nullopt},
        {"9999999999", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+80", std::nullopt},
        {" 80", std::nullopt},
        {"80 ", std::nullopt},
        {"80abc", std::nullopt},
        {"0x50", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IIOP_Transport::ParseEndpointPort(c.text), c.port);
    }
}

}  // namespace
