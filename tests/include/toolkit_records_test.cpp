/*
 * Checks the toolkit's record types byte by byte and its constants bit by bit. Two typed tests run
 * once for each type in the Records list, comparing raw memory rather than fields, so that padding
 * counts too. The plain tests need no record: they check that values meant to be combined do not
 * overlap, and pin the numbers of one option mask and one enumeration.
 */
#include "toolkit_records.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <new>
#include <vector>

namespace {

template <typename Record>
class ToolkitRecord : public ::testing::Test {};

using Records = ::testing::Types<
    SCANNER_CAPABILITIES, TONEMAP_PARAMETERS, SCANNER_PARAMETERS, BUFFER_INFO, ADF_CAPABILITIES,
    ADF2_CAPABILITIES, ADF3_CAPABILITIES, COMPRESSION_CAPABILITIES, CONTROL_PANEL_CAPABILITIES,
    SPF_CAPABILITIES, QPX_CAPABILITIES, QPX3_CAPABILITIES, TEMPLATE_CAPABILITIES,
    MEDIA_CAPABILITIES, DISCRETE_RESOLUTION2, CONTINUOUS_RESOLUTION2, RES_CAPABILITIES>;
// Both typed tests below are instantiated from this list, so a record type left out of it gets
// neither check.
TYPED_TEST_SUITE(ToolkitRecord, Records);

// The driver clears a record by value-initialising it; every gap and reserved byte
// the host receives must then be zero, even over storage that held other bytes.
TYPED_TEST(ToolkitRecord, ValueInitialisationClearsEveryByte)
{
    alignas(TypeParam) unsigned char storage[sizeof(TypeParam)];
    // The fill must not be zero: a byte that the initialisation skips stays 0xA5 and makes the
    // comparison fail.
    std::memset(storage, 0xA5, sizeof storage);
    // The braces matter, since a plain `new (storage) TypeParam` could leave the old bytes in
    // place.
    auto* record = new (storage) TypeParam{};
    const unsigned char zeros[sizeof(TypeParam)] = {};
    EXPECT_EQ(std::memcmp(record, zeros, sizeof zeros), 0);
}

// A copy handed to the host carries every byte, gaps included.
TYPED_TEST(ToolkitRecord, CopyKeepsEveryByte)
{
    unsigned char image[sizeof(TypeParam)];
    // Neighbouring bytes differ, so a shifted or skipped byte shows: the pattern runs 1, 8, 15 and
    // wraps at i = 37, where 260 is stored as 4.
    for (std::size_t i = 0; i < sizeof image; ++i) image[i] = static_cast<unsigned char>(i * 7 + 1);
    TypeParam source;
    std::memcpy(&source, image, sizeof image);
    const TypeParam copy = source;
    EXPECT_EQ(std::memcmp(&copy, image, sizeof image), 0);
}

// Fields that hold a set of these values only work when each value is one bit of
// its own.
TEST(ToolkitRecordValues, BitSetsAreDistinctSingleBits)
{
    struct Case { const char* name; std::vector<DWORD> bits; };
    const Case cases[] = {
        {"scan modes", {T_COLOR, T_GREYSCALE, T_BW, T_COLOR_S3L, T_COLOR_S3L_RAW}},
        {"scan options",
         {PREVIEW, PIXEL_COORDINATES, QUALITY, BW_DITHER, IR, DEWARP, T_HW_ROTATE_90,
          T_HW_ROTATE_270, T_BW_THRESHOLD, T_HW_ROTATE_AUTO, T_TONEMAP_PARAMETERS,
          T_NOISE_REMOVAL, T_SHARPSMOOTH, T_CONTENT_TYPE}},
        {"grey channels",
         {GREY_CHANNEL_RED, GREY_CHANNEL_GREEN, GREY_CHANNEL_BLUE, GREY_CHANNEL_NTSC,
          GREY_CHANNEL_GREY_CCD, GREY_CHANNEL_GREY_CCD_EMULATION}},
        {"feeder options",
         {DUPLEX, SINGLEPAGE_FLOW, MULTIPAGE_FLOW, FAST_DUPLEX_MODE, FLIP_DUPLEX_PAGE_DATA,
          FLIP_DUPLEX_PAGE_DATA_SHORTSIDE, T_ADF_DPD_LENGTH, T_ADF_DPD_THICKNESS,
          T_ADF_LONGPAGE_MODE, T_ADF_BLACK_BACKGROUND, T_ADF_DUPLEX_TABLET_LAYOUT,
          T_ADF_OVERSCAN}},
        {"duplex switch", {T_STATE_CHANGEABLE, T_SW_CONTROL}},
        {"compression types", {COMPRESSION_NONE, COMPRESSION_JPEG}},
        {"compression options", {COMPRESSION_OPTION_JPEG_LEVEL, COMPRESSION_OPTION_NO_EFFECT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts afresh for each case, so two sets may use the same bit, but two values of one set
        // may not.
        DWORD seen = 0;
        for (DWORD bit : c.bits) {
            // Zero fails here as well, having no bit set.
            EXPECT_TRUE(std::has_single_bit(bit)) << std::hex << bit;
            EXPECT_EQ(seen & bit, 0u) << std::hex << bit;
            seen |= bit;
        }
    }
}

TEST(ToolkitRecordValues, ScanOptionBit0x40IsUnassigned)
{
    const DWORD all = PREVIEW | PIXEL_COORDINATES | QUALITY | BW_DITHER | IR | DEWARP |
                      T_HW_ROTATE_90 | T_HW_ROTATE_270 | T_BW_THRESHOLD | T_HW_ROTATE_AUTO |
                      T_TONEMAP_PARAMETERS | T_NOISE_REMOVAL | T_SHARPSMOOTH | T_CONTENT_TYPE;
    // 0x7FBF is 0x7FFF without 0x40: the fourteen options fill bits 0 to 14 except bit 6.
    EXPECT_EQ(all, 0x7FBFu);
}

// The host exchanges the state as a 32-bit number.
TEST(ToolkitRecordValues, UserReadyToScanStates)
{
    URS_STATE state = T_URS_DEFAULT;
    // The states count from 1, so a zeroed state equals none of the three.
    EXPECT_EQ(static_cast<int32_t>(state), 1);
    state = T_URS_WAIT;
    EXPECT_EQ(static_cast<int32_t>(state), 2);
    state = T_URS_START;
    EXPECT_EQ(static_cast<int32_t>(state), 3);
}

} // namespace
