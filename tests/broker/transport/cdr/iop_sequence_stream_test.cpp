/*
 * Checks the CDR stream pair on plain octet buffers: the output stream is written to and its size,
 * octet count and octets are compared, while the input stream reads a fixed array to its end.
 * Write and read calls return 1 when they succeed, and a read past the end returns 0.
 */
#include <gtest/gtest.h>

#include <vector>

#include "broker/transport/cdr/iop_sequence_in_stream.h"
#include "broker/transport/cdr/iop_sequence_out_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(IopSequenceOutStream, GrowsByItsStepAndKeepsEveryOctet)
{
    _IOP_SequenceOutStream out(256);
    Bytes octets(300);
    for (size_t i = 0; i < octets.size(); ++i) octets[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(out.write_octets(octets.data(), 300), 1);
    EXPECT_EQ(out.size(), 512);
    EXPECT_EQ(out.octet_count(), 300u);
    EXPECT_EQ(Bytes(out.octets(), out.octets() + out.octet_count()), octets);
    _IOP_OctetSeq taken = out.to_octet_seq();
    ASSERT_EQ(taken.length(), 300u);
    EXPECT_EQ(Bytes(taken.data(), taken.data() + taken.length()), octets);

    // Growth continues past further steps with values that straddle them.
    for (uint32_t v = 0; v < 200; ++v) ASSERT_EQ(out.write_ulong(v), 1);
    // 300 octets plus 200 ulongs of four make 1100, and the next multiple of the 256 step is 1280.
    EXPECT_EQ(out.size(), 1280);
    EXPECT_EQ(out.octet_count(), 1100u);
}

TEST(IopSequenceOutStream, PresetByteCountAlignsAsInTheEnclosingMessage)
{
    _IOP_SequenceOutStream out(256);
    out.set_byte_count(12);
    // This octet sits at position 12, so the ulong skips 13 to 15 and starts at 16.
    ASSERT_EQ(out.write_octet(1), 1);
    ASSERT_EQ(out.write_ulong(0x01020304), 1);
    EXPECT_EQ(Bytes(out.octets(), out.octets() + out.octet_count()), (Bytes{1, 0, 0, 0, 4, 3, 2, 1}));
}

TEST(IopSequenceInStream, ReadingPastTheEndFailsInsteadOfWaiting)
{
    const unsigned char octets[6] = {5, 0, 0, 0, 9, 9};
    _IOP_SequenceInStream in(6, octets);
    uint32_t v = 0;
    unsigned short s = 0;
    ASSERT_EQ(in.read_ulong(&v), 1);
    EXPECT_EQ(v, 5u);
    ASSERT_EQ(in.read_ushort(&s), 1);
    EXPECT_EQ(in.read_octet(reinterpret_cast<unsigned char*>(&s)), 0);
}

}  // namespace
