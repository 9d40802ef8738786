/*
 * Pins down the octets that protocol records put on the wire. A table of sample records drives the
 * round-trip and truncation tests: a record is written, read into a blank record of the same class
 * and written again, so octets are compared instead of members. Other tests spell out expected
 * octets, offsets and padding by hand for single records. The last test feeds counts far larger
 * than the data behind them and expects the read to fail.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "tests/protocol/capability_samples.h"
#include "tests/protocol/record_samples.h"
#include "tests/protocol/record_wire.h"

namespace {

using namespace protocol_test;

// Lets a unique_ptr give its record back through qv::ReleaseValue instead of delete, so a Held
// must be the only owner of what it points to.
struct Released {
    void operator()(_Nembro_TxType* value) const { qv::ReleaseValue(value); }
};
using Held = std::unique_ptr<_Nembro_TxType, Released>;

// Copies the record to the heap under its own class R and hands it out as the common base, so one
// table can hold records of different classes.
template <class R>
Held held(const R& record)
{
    return Held(new R(record));
}

// A new default record of the sample's own class, made through its factory.
Held blankLike(const _Nembro_TxType& sample)
{
    // The factory hands the new record over through a generic value; the Held built from its
    // object pointer then owes the release.
    _Nembro_Value made;
    sample._boundType().newValue(made);
    return Held(made.object());
}

// A named way to make a record. Storing a function and not a record gives each test its own
// instance, so reading into one cannot disturb another.
struct Sample {
    const char* name;
    std::function<Held()> make;
};

// Each class appears as constructed and with its members filled, so both empty and populated
// sequences pass through the loops below. The name shows up in the failure trace.
const Sample kSamples[] = {
    {"RangeValue default", [] { return held(RangeValue()); }},
    {"RangeValue filled", [] { return held(filledRangeValue()); }},
    {"IPBinding default", [] { return held(IPBinding()); }},
    {"IPBinding filled", [] { return held(filledIPBinding()); }},
    {"UsbBinding default", [] { return held(UsbBinding()); }},
    {"UsbBinding filled", [] { return held(filledUsbBinding()); }},
    {"ScanSettings default", [] { return held(ScanSettings()); }},
    {"ScanSettings filled", [] { return held(filledScanSettings()); }},
    {"ScanSettings2 default", [] { return held(ScanSettings2()); }},
    {"ScanSettings2 filled", [] { return held(filledScanSettings2()); }},
    {"ScanStatus default", [] { return held(ScanStatus()); }},
    {"ScanStatus filled", [] { return held(filledScanStatus()); }},
    {"ScanPacket default", [] { return held(ScanPacket()); }},
    {"ScanPacket filled", [] { return held(filledScanPacket()); }},
    {"RealignmentInfo default", [] { return held(RealignmentInfo()); }},
    {"RealignmentInfo filled", [] { return held(filledRealignmentInfo()); }},
    {"RealignmentData default", [] { return held(RealignmentData()); }},
    {"RealignmentData filled", [] { return held(filledRealignmentData()); }},
    {"ScanCapabilities default", [] { return held(ScanCapabilities()); }},
    {"ScanCapabilities filled", [] { return held(twinOf(filledScanCapabilities2())); }},
    {"ScanCapabilities2 default", [] { return held(ScanCapabilities2()); }},
    {"ScanCapabilities2 filled", [] { return held(filledScanCapabilities2()); }},
    {"ScanCapabilities2x default", [] { return held(ScanCapabilities2x()); }},
    {"ScanCapabilities2x filled", [] { return held(filledScanCapabilities2x()); }},
};

// Read back into a fresh record, in either byte order, a record writes the
// same octets again: every member came through.
TEST(RecordWire, EveryRecordRoundTripsInBothByteOrders)
{
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.name);
        Held original = s.make();
        // The little-endian octets are the reference for both directions.
        const Bytes little = wireOf(*original);
        ASSERT_FALSE(little.empty());

        Held fromLittle = blankLike(*original);
        // The last argument names the byte order of the input: 1 for little-endian, 0 for
        // big-endian as used further down.
        ASSERT_TRUE(readFrom(*fromLittle, little, 1));
        EXPECT_EQ(wireOf(*fromLittle), little);

        const Bytes big = bigEndianWireOf(*original);
        // Byte order swaps octets inside a member but moves no member, so alignment, padding and
        // total length must agree.
        ASSERT_EQ(big.size(), little.size());
        Held fromBig = blankLike(*original);
        ASSERT_TRUE(readFrom(*fromBig, big, 0));
        // Written little-endian again, the values read from big-endian input can be compared with
        // the same reference.
        EXPECT_EQ(wireOf(*fromBig), little);
    }
}

// No record ends in padding, so every cut, at a member boundary or inside a
// member, leaves a member short and fails the read.
TEST(RecordWire, EveryTruncationFails)
{
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.name);
        Held original = s.make();
        const Bytes wire = wireOf(*original);
        // Starts with an empty input and stops one octet short of the full length, which would
        // read successfully.
        for (size_t n = 0; n < wire.size(); ++n) {
            // A new target for each cut keeps members read in an earlier, longer or shorter
            // attempt out of this one.
            Held target = blankLike(*original);
            EXPECT_TRUE(failsOnPrefix(*target, wire, n)) << "cut at " << n;
        }
    }
}

TEST(RecordWire, RangeValueIsTwoLongs)
{
    RangeValue r = filledRangeValue();
    // The first long is -1 in two's complement, the second 0x0000012C, which is 300 with its low
    // octet first.
    EXPECT_EQ(wireOf(r), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x2C, 0x01, 0x00, 0x00}));
}

TEST(RecordWire, PacketPlacesItsMembersAfterTheDataAndItsPadding)
{
    ScanPacket empty;
    empty.imageOrientation(1);
    empty.stitchOrientation(2);
    empty.endOfPage(1);
    empty.jobCancelled(0);
    empty.endOfJob(1);
    empty.totalLines(0x1234);
    // The three flags take octets 12 to 14, so one padding octet brings the four-octet totalLines
    // to offset 16.
    EXPECT_EQ(wireOf(empty), (Bytes{0, 0, 0, 0,         // buffer count
                                    1, 0, 0, 0,         // imageOrientation
                                    2, 0, 0, 0,         // stitchOrientation
                                    1, 0, 1, 0,         // the three flags, one padding octet
                                    0x34, 0x12, 0, 0})); // totalLines

    ScanPacket three = empty;
    unsigned char data[] = {0xA1, 0xA2, 0xA3};
    ASSERT_EQ(three.buffer().replace(data, 3, qv::storage::Copy), 1);
    // Count and data end at offset 7; one padding octet puts imageOrientation at 8. From there the
    // layout is the same as for the empty packet.
    EXPECT_EQ(wireOf(three), (Bytes{3, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0,  // count, data, padding
                                    1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0, 0x34, 0x12, 0, 0}));
}

TEST(RecordWire, RealignmentRecordsAsTheExchangeSendsThem)
{
    RealignmentInfo info = filledRealignmentInfo();
    // Four longs, low octet first: 256, 2550 (0x09F6), 40 and 3.
    EXPECT_EQ(wireOf(info), (Bytes{0x00, 0x01, 0, 0, 0xF6, 0x09, 0, 0, 0x28, 0, 0, 0, 0x03, 0, 0, 0}));

    RealignmentData first;
    first.cancel(0);
    first.offsets_size(5000);
    first.offset_read(0);
    // The one-octet cancel needs three octets of padding before the first count at offset 4. The
    // 5000 set above is 0x1388 and so travels as 88 13 00 00.
    EXPECT_EQ(wireOf(first), (Bytes{0x00, 0, 0, 0,           // cancel, padding
                                    0, 0, 0, 0, 0, 0, 0, 0, // both sequences empty
                                    0x88, 0x13, 0, 0,       // offsets_size
                                    0, 0, 0, 0}));          // offset_read
}

// The octets a USB ticket of the second generation starts with: the common
// members as the fill sets them.
Bytes ticketCommonWire()
{
    // Twelve longs make 48 octets, the flags with their padding 4 and coordinates 4, 56 in all.
    // The fixed offsets in the ticket tests below start from that 56, so a change here moves them
    // too. 0xFFFFFFFD is the unsigned spelling of -3.
    Bytes b;
    for (uint32_t v : {600u, 1200u, 0xFFFFFFFDu, 2550u, 4u, 3507u, 2u, 85u, 4u, 3u, 5u, 24u}) putLE32(b, v);
    b.insert(b.end(), {1, 0, 0, 0});  // bwDither, preview, padding
    putLE32(b, 1);                     // coordinates
    return b;
}

// The USB ticket that the next three tests share. It sets no tone map, port or host name; a test
// that needs one adds it to its own copy.
ScanSettings2 usbTicket2()
{
    ScanSettings2 s;
    fillTicketCommon(s);
    s.transportType(1);
    s.reservationId(0);
    s.usbClass(255);
    s.usbSubclass(204);
    s.usbProtocol(0);
    return s;
}

TEST(RecordWire, UsbTicketOfTheSecondGenerationIs79Octets)
{
    ScanSettings2 s = usbTicket2();
    Bytes expected = ticketCommonWire();
    putLE32(expected, 0);                       // gammaTable count
    putLE32(expected, 1);                       // transportType
    putLE32(expected, 0);                       // reservationId
    // The port takes two octets, and two of padding align the host name's count at offset 72.
    expected.insert(expected.end(), {0, 0, 0, 0}); // port, padding
    putLE32(expected, 0);                       // hostName count
    expected.insert(expected.end(), {255, 204, 0});
    // 56 common octets, 20 up to and including the host name's count, and 3 USB octets. Nothing
    // pads the end.
    ASSERT_EQ(expected.size(), 79u);
    EXPECT_EQ(wireOf(s), expected);
}

TEST(RecordWire, ToneMapOfTheSecondGenerationTravelsAsCountAndBlock)
{
    ScanSettings2 s = usbTicket2();
    unsigned char gamma[256];
    for (int i = 0; i < 256; ++i) gamma[i] = static_cast<unsigned char>(i);
    ASSERT_EQ(s.gammaTable().replace(gamma, 256, qv::storage::Copy), 1);
    const Bytes wire = wireOf(s);
    // The 79 octets of the plain USB ticket plus 256 table octets. The count sits at 56 and the
    // table fills 60 to 315, which ends on a multiple of four, so no padding follows.
    ASSERT_EQ(wire.size(), 335u);
    EXPECT_EQ(wire[56], 0x00);
    EXPECT_EQ(wire[57], 0x01);  // count 256
    EXPECT_EQ(0, std::memcmp(wire.data() + 60, gamma, 256));
    EXPECT_EQ(wire[316], 1);    // transportType right after the table
    EXPECT_EQ(Bytes(wire.end() - 3, wire.end()), (Bytes{255, 204, 0}));
}

TEST(RecordWire, TcpTicketCarriesTheHostWithoutItsNul)
{
    ScanSettings2 s = usbTicket2();
    s.transportType(2);
    s.port(0x2382);
    s.hostName(_Nembro_String("10.1.2.3"));
    const Bytes wire = wireOf(s);
    // The 79 octets plus the eight characters of the host name; a terminator on the wire would
    // make it 88.
    ASSERT_EQ(wire.size(), 87u);
    EXPECT_EQ(wire[60], 2);
    EXPECT_EQ(Bytes(wire.begin() + 68, wire.begin() + 72), (Bytes{0x82, 0x23, 0, 0}));
    EXPECT_EQ(Bytes(wire.begin() + 72, wire.begin() + 76), (Bytes{8, 0, 0, 0}));
    EXPECT_EQ(std::string(wire.begin() + 76, wire.begin() + 84), "10.1.2.3");
    // Single octets need no alignment, so the USB members follow the text directly, and they are
    // written even though the transport is now 2.
    EXPECT_EQ(Bytes(wire.begin() + 84, wire.end()), (Bytes{255, 204, 0}));
}

TEST(RecordWire, FirstGenerationTicketAlwaysCarries256GammaOctets)
{
    ScanSettings s;
    fillTicketCommon(s);
    s.duplexFirstPreference(1);
    s.duplexSecondPreference(3);
    // The cast keeps the low octet: index 100 gives 300, stored as 44. As 3 is odd, the 256
    // entries are all different, so a shifted table would show.
    for (int i = 0; i < 256; ++i) s.gammaTable().data()[i] = static_cast<unsigned char>(i * 3);
    s.transportType(1);
    s.usbBinding(filledUsbBinding());
    s.reservationId(0x01020304);
    const Bytes wire = wireOf(s);
    // 56 common octets, 8 for the two duplex preferences, 256 for the table without a count, and
    // 20 for the rest. The table therefore starts at 64 and transportType at 320.
    ASSERT_EQ(wire.size(), 340u);
    const Bytes common = ticketCommonWire();
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 56), common);
    EXPECT_EQ(Bytes(wire.begin() + 56, wire.begin() + 64), (Bytes{1, 0, 0, 0, 3, 0, 0, 0}));
    EXPECT_EQ(0, std::memcmp(wire.data() + 64, s.gammaTable().data(), 256));
    EXPECT_EQ(Bytes(wire.begin() + 320, wire.end()),
              (Bytes{1, 0, 0, 0,        // transportType
                     0, 0, 0, 0,        // ipBinding port, padding
                     0, 0, 0, 0,        // hostname count: empty
                     255, 204, 7, 0,    // usbBinding, padding
                     4, 3, 2, 1}));     // reservationId
}

// A stream that cannot say how many octets are left, as a streamed message.
class UnvouchedInStream : public _IOP_SequenceInStream {
public:
    using _IOP_SequenceInStream::_IOP_SequenceInStream;
    // Leaves the output untouched and reports failure, so a reader cannot hold a count against the
    // octets that remain.
    bool octets_left(uint32_t*) const override { return false; }
};

TEST(RecordWire, HugeCountFailsWithoutSizingStorageByIt)
{
    struct Case {
        const char* name;
        std::function<Held()> make;
        Bytes wire;
    };
    // The count reads 0xFFFFFFF0, nearly 4.3 billion, with four octets of data behind it.
    Bytes packet = {0xF0, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4};
    // After cancel and its padding, the first sequence claims 0x7FFFFFFF elements and two octets
    // follow.
    Bytes offsets = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0};
    const Case cases[] = {
        {"packet data", [] { return held(ScanPacket()); }, packet},
        {"channel offsets", [] { return held(RealignmentData()); }, offsets},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Held vouched = c.make();
        EXPECT_FALSE(readFrom(*vouched, c.wire));
        Held unvouched = c.make();
        // The same octets again, this time without a known remainder: the read must fail by
        // running out of data, and not by comparing the count with what is left.
        UnvouchedInStream in(static_cast<int32_t>(c.wire.size()), c.wire.data());
        EXPECT_EQ(in.read(*unvouched), 0);
    }
}

}  // namespace
