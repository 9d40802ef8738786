/*
 * Covers what the stream base classes promise to any concrete stream: a mapping that falls back to
 * the core one, whole-value reads and writes, and booleans. A conversion stream is checked beside
 * the byte streams because it cannot tell how many octets are left.
 */
#include <gtest/gtest.h>

#include "broker/core/mapping.h"
#include "broker/core/nembro_string.h"
#include "broker/core/qvl_mapping.h"
#include "broker/transport/cdr/conversion_stream.h"
#include "tests/broker/core/byte_streams.h"

namespace {

TEST(StreamInterface, InputStreamCarriesAMapping)
{
    ByteInStream in({});
    EXPECT_EQ(in.mapping(), &_Nembro_CoreMapping::instance());
    in.set_mapping(&_QVL_Mapping::instance());
    EXPECT_EQ(in.mapping(), &_QVL_Mapping::instance());
    _Nembro_ConversionStream conversion(&_QVL_Mapping::instance());
    EXPECT_EQ(conversion.mapping(), &_QVL_Mapping::instance());
    _Nembro_ConversionStream defaulted(nullptr);
    EXPECT_EQ(defaulted.mapping(), &_Nembro_CoreMapping::instance());
}

TEST(StreamInterface, BaseWholeValueOperationsHandControlToTheValue)
{
    ByteOutStream out;
    _Nembro_String s("hi");
    // The qualified call runs the base class version and not an override. The value then writes
    // itself: 4 octets of length and 2 characters make 6.
    ASSERT_EQ(out._Nembro_Transport_OutStream::write(s), 1);
    EXPECT_EQ(out.bytes.size(), 6u);
    ByteInStream in(out.bytes);
    _Nembro_String back;
    ASSERT_EQ(in._Nembro_Transport_InStream::read(back), 1);
    EXPECT_TRUE(back == s);
    EXPECT_EQ(out.write_reserved(), 0);
    EXPECT_EQ(in.read_reserved(), 0);
}

TEST(StreamInterface, BooleansAreWholeWords)
{
    ByteOutStream out;
    ASSERT_EQ(out.write_boolean(2), 1);
    EXPECT_EQ(out.bytes, std::vector<uint8_t>{1});
    ByteInStream in({2});
    int32_t word = -1;
    ASSERT_EQ(in.read_boolean(&word), 1);
    // Writing turns any non-zero word into 1, but reading passes the octet on unchanged, so
    // readers must test for non-zero and not for 1.
    EXPECT_EQ(word, 2);
}

TEST(StreamInterface, AConversionStreamCannotSayWhatIsLeft)
{
    _Nembro_ConversionStream conversion(nullptr);
    uint32_t n = 0;
    EXPECT_FALSE(conversion.octets_left(&n));
}

} // namespace
