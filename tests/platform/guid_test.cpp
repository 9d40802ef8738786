/*
 * Checks the conversion of ids to and from text, and their comparison. Output is always braced
 * upper case, input may be in either case, and text that departs from the exact form gives an
 * empty result.
 */
#include "platform/guid.h"

#include <gtest/gtest.h>

namespace {

constexpr CLSID kScanner = {0xCC6DDB0E, 0x0ACA, 0x450B, {0x80, 0xED, 0x46, 0x06, 0x12, 0x39, 0xA3, 0xC2}};

TEST(Guid, TextIsUpperCaseAndBraced)
{
    EXPECT_EQ(GuidToString(kScanner), "{CC6DDB0E-0ACA-450B-80ED-46061239A3C2}");
    EXPECT_EQ(GuidToString(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
}

TEST(Guid, TextRoundTripsInEitherCase)
{
    for (const char* text : {"{CC6DDB0E-0ACA-450B-80ED-46061239A3C2}", "{cc6ddb0e-0aca-450b-80ed-46061239a3c2}"}) {
        SCOPED_TRACE(text);
        auto parsed = GuidFromString(text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, kScanner);
        // Parsing the printed form again shows that no field is lost or swapped on the way.
        EXPECT_EQ(GuidFromString(GuidToString(*parsed)), kScanner);
    }
}

TEST(Guid, MalformedTextIsRefused)
{
    // Each text breaks one rule of the form, so a failure points at the check that is missing. The
    // last keeps the right length and puts a blank where a digit belongs.
    const char* cases[] = {
        "",
        "CC6DDB0E-0ACA-450B-80ED-46061239A3C2",     // no braces
        "{CC6DDB0E-0ACA-450B-80ED-46061239A3C2",    // no closing brace
        "{CC6DDB0E-0ACA-450B-80ED-46061239A3C2}x",  // trailing text
        "{CC6DDB0E+0ACA-450B-80ED-46061239A3C2}",   // wrong separator
        "{CC6DDB0G-0ACA-450B-80ED-46061239A3C2}",   // not a hex digit
        "{CC6DDB0E-0ACA-450B-80ED-46061239A3C }",   // blank in the last group
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(GuidFromString(text));
    }
}

TEST(Guid, ComparisonSeesEveryByte)
{
    CLSID other = kScanner;
    // Flips the lowest bit of the last byte, C2 to C3, which a comparison that stopped early would
    // miss.
    other.Data4[7] ^= 1;
    EXPECT_FALSE(IsEqualGUID(other, kScanner));
    EXPECT_TRUE(IsEqualGUID(kScanner, kScanner));
}

} // namespace
