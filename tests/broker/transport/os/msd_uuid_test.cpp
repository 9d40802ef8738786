/*
 * Checks the text form of a UUID and that freshly made ones are well formed and differ.
 */
#include "broker/transport/os/msd_uuid.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// The first two octets of the array form the fourth group and the other six the last one: {0x80,
// 0x03, 0x04, ...} gives 8003-0405....
TEST(uuidToText, PartsInOrderLowerCaseAndZeroPadded)
{
    struct Case {
        MSD_Uuid uuid;
        const char* text;
    } const cases[] = {
        {{0x0000ABCD, 0x0001, 0x4002, {0x80, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09}},
         "0000abcd-0001-4002-8003-040506070809"},
        {{0, 0, 0, {}}, "00000000-0000-0000-0000-000000000000"},
        {{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
         "ffffffff-ffff-ffff-ffff-ffffffffffff"},
        {{0x12345678, 0x9ABC, 0xDEF0, {0x0F, 0xED, 0xCB, 0xA9, 0x87, 0x65, 0x43, 0x21}},
         "12345678-9abc-def0-0fed-cba987654321"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(uuidToText(c.uuid), c.text);
    }
}

TEST(uuidCreate, GivesFreshVersionFourUuids)
{
    // The third group must start with 4, the version, and the fourth with 8, 9, a or b, whose top
    // two bits are the variant 10.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    MSD_Uuid a{}, b{};
    uuidCreate(&a);
    uuidCreate(&b);
    const std::string textA = uuidToText(a), textB = uuidToText(b);
    EXPECT_TRUE(std::regex_match(textA, form)) << textA;
    EXPECT_TRUE(std::regex_match(textB, form)) << textB;
    EXPECT_NE(textA, textB);
    // A null target must be tolerated; returning from the call is the whole check.
    uuidCreate(nullptr);
}

}  // namespace
