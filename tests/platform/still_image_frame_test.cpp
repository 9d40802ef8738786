// The frame codec and the time-out scale: the octets both sides must agree on.
#include "platform/still_image_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/still_image_limits.h"
#include "platform/timeout_scale.h"

namespace {

// The control code of 0x8000202C has no kind octet: it is four octets on its own, most significant
// first, in the same order as the length in a header.
TEST(StillImageFrameTest, HeadersAreKindThenBigEndianLength)
{
    EXPECT_EQ(EncodeFrameHeader(FrameKind::Data, 0), (std::array<uint8_t, 5>{1, 0, 0, 0, 0}));
    EXPECT_EQ(EncodeFrameHeader(FrameKind::Control, 0x10203), (std::array<uint8_t, 5>{2, 0, 1, 2, 3}));
    EXPECT_EQ(EncodeControlCode(0x8000202C), (std::array<uint8_t, 4>{0x80, 0x00, 0x20, 0x2C}));
}

TEST(StillImageFrameTest, DeviceHeadersAreCheckedForKindAndLength)
{
    // A case whose kind is nullopt expects the header to be refused, and its length is then not
    // compared.
    struct Case {
        const char* name;
        std::array<uint8_t, 5> octets;
        std::optional<FrameKind> kind;
        uint32_t length;
    };
    // Only the top two octets come from the constant; the rows write the lower two as 0, so they
    // hold only while kMaxFramePayload is a multiple of 65536.
    const uint8_t max0 = kMaxFramePayload >> 24, max1 = kMaxFramePayload >> 16 & 0xFF;
    const Case cases[] = {
        {"empty transfer", {1, 0, 0, 0, 0}, FrameKind::Data, 0},
        {"status", {3, 0, 0, 0, 4}, FrameKind::Status, 4},
        {"largest payload", {1, max0, max1, 0, 0}, FrameKind::Data, kMaxFramePayload},
        {"one past the largest", {1, max0, max1, 0, 1}, std::nullopt, 0},
        {"huge length", {1, 0xFF, 0xFF, 0xFF, 0xFF}, std::nullopt, 0},
        {"control from the device", {2, 0, 0, 0, 4}, std::nullopt, 0},
        {"kind 0", {0, 0, 0, 0, 0}, std::nullopt, 0},
        {"kind 4", {4, 0, 0, 0, 0}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto header = DecodeDeviceFrameHeader(c.octets);
        // Stops the test when just one side has a value, so c.kind is never dereferenced while
        // empty.
        ASSERT_EQ(header.has_value(), c.kind.has_value());
        if (!header) continue;
        EXPECT_EQ(header->kind, *c.kind);
        EXPECT_EQ(header->length, c.length);
    }
}

TEST(StillImageFrameTest, StatusIsExactlyFourOctets)
{
    EXPECT_EQ(DecodeStatus(std::vector<uint8_t>{0, 0, 0, 31}), 31u);
    EXPECT_EQ(DecodeStatus(std::vector<uint8_t>{0x80, 0, 0, 1}), 0x80000001u);
    // Three or five octets give no status at all; nothing is padded or cut to fit.
    EXPECT_EQ(DecodeStatus(std::vector<uint8_t>{0, 0, 31}), std::nullopt);
    EXPECT_EQ(DecodeStatus(std::vector<uint8_t>{0, 0, 0, 0, 0}), std::nullopt);
}

TEST(StillImageTimeoutTest, ScaleSettingFallsBackToOneUnlessPositiveAndBounded)
{
    struct Case {
        const char* text;
        double scale;
    };
    // 1000 is still accepted but 1001 falls back to 1 instead of being lowered to the limit.
    // Trailing text, as in 0.5s, discards the number before it.
    const Case cases[] = {
        {nullptr, 1.0}, {"", 1.0},     {"0.01", 0.01}, {"2", 2.0},      {"1000", 1000.0}, {"1001", 1.0},
        {"0", 1.0},     {"-1", 1.0},   {"nan", 1.0},   {"inf", 1.0},    {"0.5s", 1.0},    {"abc", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        EXPECT_DOUBLE_EQ(ParseTimeoutScale(c.text), c.scale);
    }
}

TEST(StillImageTimeoutTest, ScaledTimeoutsStayWithinOneMillisecondAndTheClocksRange)
{
    EXPECT_EQ(ScaledTimeout(210, 1.0), std::chrono::milliseconds(210000));
    EXPECT_EQ(ScaledTimeout(210, 0.01), std::chrono::milliseconds(2100));
    // 210 s is 210000 ms, which scales to 0.00021 ms; the result is raised to 1 ms and does not
    // become a zero wait.
    EXPECT_EQ(ScaledTimeout(210, 1e-9), std::chrono::milliseconds(1));
    // Unbounded, this would be 4294967295 s times 1000, about 4.3e15 ms, so the cap decides the
    // result.
    EXPECT_EQ(ScaledTimeout(0xFFFFFFFF, 1000.0).count(), kMaxTimeoutMilliseconds);
}

}  // namespace
