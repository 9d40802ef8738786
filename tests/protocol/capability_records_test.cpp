#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "broker/core/idl_types.h"
#include "broker/core/predefined_type_codes.h"
#include "tests/protocol/capability_samples.h"
#include "tests/protocol/record_wire.h"

namespace {

using namespace protocol_test;

Bytes le32s(std::initializer_list<uint32_t> values)
{
    Bytes b;
    for (uint32_t v : values) putLE32(b, v);
    return b;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A colour mode's every member at its offset, from an aligned start.
TEST(CapabilityRecords, ColorMode2LaysItsMembersOutWithTheirPadding)
{
    const Bytes expected = le32s({6})                       // colorModeType
                           + Bytes{1, 0, 0, 0}              // previewSupported, rgbPixelOrder, padding
                           + le32s({2, 1, 5})               // greyChannels
                           + Bytes{1, 0, 0, 0}              // bwDither, padding
                           + le32s({24, 75, 2400})          // bitDepth, x resolutions
                           + le32s({0xFFFFFF9C, 4800})      // y resolutions
                           + le32s({1, 2})                  // compressionTypes
                           + le32s({10, 95});               // quality factors
    ColorMode2 m = filledColorMode2(6);
    ASSERT_EQ(expected.size(), 60u);
    EXPECT_EQ(wireOf(m), expected);
}

// An input source's window, flags, modes and feeder members at their
// offsets: its own table, not the first generation's nested records, places
// them.
TEST(CapabilityRecords, InputSource2LaysItsMembersOutWithTheirPadding)
{
    InputSource2 s = filledInputSource2(3);
    s.colorModes().setLength(1);
    ColorMode2 mode = filledColorMode2(6);
    const Bytes expected = le32s({0xFFFFFFFE, 5100, 3, 7014})  // the window
                           + Bytes{1, 0, 0, 0}                 // online, padding
                           + le32s({3, 1})                     // inputSourceType, one colour mode
                           + wireOf(mode)
                           + Bytes{1, 0, 1, 0}                 // the feeder's three flags, padding
                           + le32s({1, 3});                    // duplexOutputOrientations
    s.colorModes()[0] = mode;
    ASSERT_EQ(expected.size(), 36u + 60u + 4u);
    EXPECT_EQ(wireOf(s), expected);
}

TEST(CapabilityRecords, QuantizationIsSixNumbers)
{
    Quantization q = quantization(6, 75, 2400, -2);
    EXPECT_EQ(wireOf(q), le32s({6, 24, 75, 2400, 3, 0xFFFFFFFE}));
}

// The realignment switch is a number of four octets, kept as it came.
TEST(CapabilityRecords, MayNeedRealignmentIsAnUnsignedLong)
{
    ScanCapabilities2x c;
    c.mayNeedRealignment(2);
    EXPECT_EQ(wireOf(c), le32s({0, 2, 0}));

    ScanCapabilities2x back;
    ASSERT_TRUE(readFrom(back, le32s({0, 0x01000002, 0})));
    EXPECT_EQ(back.mayNeedRealignment(), 0x01000002u);

    const _Nembro_IDL_StructType* t = _Nembro_IDL_StructType::cast(ScanCapabilities2x::_typeCode().type());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->memberType(1).type(), _Nembro_tc_ulong.type());
    EXPECT_EQ(t->memberType(2).type(), _QVL_Sequence<InputSource2x>::_typeCode().type());
}

// What a record takes on the wire, and where a member that moves with the
// sequences before it lands.
TEST(CapabilityRecords, WireSizes)
{
    struct Case {
        const char* name;
        std::function<Bytes()> wire;
        size_t size;
        size_t offset;  // of the octet checked
        uint8_t octet;
    };
    const Case cases[] = {
        {"ColorMode without sequences", [] {
             ColorMode m;
             m.bwDither(1);
             return wireOf(m);
         }, 48, 12, 1},
        {"ColorMode with two grey channels", [] {
             ColorMode m;
             m.greyChannels().append(1);
             m.greyChannels().append(2);
             m.bwDither(1);
             return wireOf(m);
         }, 56, 20, 1},
        {"ColorMode2 without sequences", [] {
             ColorMode2 m;
             m.bwDither(1);
             return wireOf(m);
         }, 48, 12, 1},
        {"InputSource without modes or orientations", [] {
             InputSource s;
             s.adfProperties().scrollFed(1);
             return wireOf(s);
         }, 36, 30, 1},
        {"InputSource2 without modes or orientations: adfReverseOrder", [] {
             InputSource2 s;
             s.adfReverseOrder(1);
             return wireOf(s);
         }, 36, 28, 1},
        {"InputSource2 without modes or orientations: detectEndOfPage", [] {
             InputSource2 s;
             s.detectEndOfPage(1);
             return wireOf(s);
         }, 36, 29, 1},
        {"InputSource2 without modes or orientations: scrollFed", [] {
             InputSource2 s;
             s.scrollFed(1);
             return wireOf(s);
         }, 36, 30, 1},
        {"ScanCapabilities2 with a 10-character model", [] {
             ScanCapabilities2 c;
             c.modelId(_Nembro_String("0123456789"));
             return wireOf(c);
         }, 32, 4, '0'},
        {"InputSource2x without entries", [] {
             InputSource2x s;
             s.xMagCorrect(9);
             return wireOf(s);
         }, 16, 12, 9},
        {"InputSource2x with two entries", [] {
             InputSource2x s;
             s.quantization().append(quantization(1, 75, 600, 1));
             s.quantization().append(quantization(1, 1200, 1200, 2));
             s.xMagCorrect(9);
             return wireOf(s);
         }, 64, 60, 9},
        {"ScanCapabilities2x empty", [] {
             ScanCapabilities2x c;
             return wireOf(c);
         }, 12, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes wire = c.wire();
        ASSERT_EQ(wire.size(), c.size);
        EXPECT_EQ(wire[c.offset], c.octet);
    }
}

// Nothing surrounds a nested record, so both generations of an answer that
// carry the same values travel as the same octets.
TEST(CapabilityRecords, BothGenerationsOfAnAnswerTravelAlike)
{
    ScanCapabilities2 second = filledScanCapabilities2();
    ScanCapabilities first = twinOf(second);
    EXPECT_EQ(wireOf(first), wireOf(second));

    ScanCapabilities2 fromFirst;
    ASSERT_TRUE(readFrom(fromFirst, wireOf(first)));
    EXPECT_EQ(wireOf(fromFirst), wireOf(second));
    EXPECT_EQ(fromFirst.inputSources()[1].colorModes()[1].minimumYResolution(), -100);
}

template <class T>
uint32_t firstChunkFor(uint32_t length)
{
    _QVL_Sequence<T> sequence;
    if (!sequence.setLength(length)) return 0;
    return sequence.headChunk()->capacity;
}

// A source's modes and entries, and a device's sources, grow by the chunk
// the device protocol names for each; a first length above it is met
// exactly.
TEST(CapabilityRecords, SequencesGrowByTheirOwnChunks)
{
    struct Case {
        const char* name;
        uint32_t (*firstChunk)(uint32_t);
        uint32_t minimum;
    };
    const Case cases[] = {
        {"unsigned long", &firstChunkFor<uint32_t>, 128},
        {"ColorMode", &firstChunkFor<ColorMode>, 4},
        {"InputSource", &firstChunkFor<InputSource>, 5},
        {"ColorMode2", &firstChunkFor<ColorMode2>, 4},
        {"InputSource2", &firstChunkFor<InputSource2>, 4},
        {"Quantization", &firstChunkFor<Quantization>, 6},
        {"InputSource2x", &firstChunkFor<InputSource2x>, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.firstChunk(1), c.minimum);
        EXPECT_EQ(c.firstChunk(3), 3u);
    }
}

// An answer is read into the client's record in place: the sequence it held
// stays, its source gains the modes the device sent and every one is
// overwritten.
TEST(CapabilityRecords, AnswerIsReadIntoTheHeldRecordInPlace)
{
    ScanCapabilities2 sent = filledScanCapabilities2();
    sent.inputSources().setLength(1);
    sent.inputSources()[0].colorModes().append(filledColorMode2(11));
    ScanCapabilities held = twinOf(sent);
    held.inputSources()[0].colorModes().setLength(1);
    held.inputSources()[0].colorModes()[0].bitDepth(1);
    const _QVL_Sequence<InputSource>* sources = &held.inputSources();
    const _QVL_Sequence<ColorMode>* modes = &held.inputSources()[0].colorModes();

    ASSERT_TRUE(readFrom(held, wireOf(sent)));
    EXPECT_EQ(&held.inputSources(), sources);
    ASSERT_EQ(held.inputSources().length(), 1u);
    EXPECT_EQ(&held.inputSources()[0].colorModes(), modes);
    ASSERT_EQ(modes->length(), 3u);
    EXPECT_EQ((*modes)[0].bitDepth(), 24u);
    EXPECT_EQ((*modes)[2].colorModeType(), 11u);
}

TEST(CapabilityRecords, EmptyModelReadsAsNil)
{
    ScanCapabilities2x c;
    ASSERT_TRUE(readFrom(c, le32s({0, 1, 0})));
    EXPECT_TRUE(c.modelId().is_null());
    ScanCapabilities first;
    ASSERT_TRUE(readFrom(first, le32s({0, 0, 1, 2, 3})));
    EXPECT_TRUE(first.modelId().is_null());
}

TEST(CapabilityRecords, CopiedSourceIsDeep)
{
    InputSource2 source = filledInputSource2(3);
    InputSource2 copy(source);
    copy.colorModes()[0].greyChannels()[0] = 9;
    copy.colorModes()[1].bitDepth(8);
    EXPECT_EQ(source.colorModes()[0].greyChannels()[0], 1u);
    EXPECT_EQ(source.colorModes()[1].bitDepth(), 24u);

    ScanCapabilities2x kept;
    kept = filledScanCapabilities2x();
    EXPECT_EQ(kept.inputSources()[0].quantization()[1].Multiplier(), 2);
}

// A stream that cannot say how many octets are left, as a streamed message.
class UnvouchedInStream : public _IOP_SequenceInStream {
public:
    using _IOP_SequenceInStream::_IOP_SequenceInStream;
    bool octets_left(uint32_t*) const override { return false; }
};

// A count or a length that the octets behind it cannot carry fails the
// answer, whether or not the stream can say how much is left, and sizes no
// storage by it.
TEST(CapabilityRecords, FalseCountsAndLengthsFailTheAnswer)
{
    struct Case {
        const char* name;
        std::function<Bytes()> wire;
        std::function<_Nembro_TxType*()> make;
    };
    const Case cases[] = {
        {"model length", [] { return le32s({0xFFFFFFF0, 0x41414141}); },
         [] { return new ScanCapabilities2; }},
        {"second-generation sources", [] { return le32s({1, 0x41, 0x7FFFFFFF, 0, 0}); },
         [] { return new ScanCapabilities2; }},
        {"first-generation sources", [] { return le32s({0, 0xFFFFFFFF, 1, 2}); },
         [] { return new ScanCapabilities; }},
        {"colour modes of a source", [] { return le32s({0, 0, 0, 0, 1, 3, 0x40000000, 0}); },
         [] { return new InputSource2; }},
        {"quantization entries", [] { return le32s({0, 0, 0x20000000, 1, 2, 3}); },
         [] { return new InputSource2x; }},
        {"extended sources", [] { return le32s({0, 1, 0xFFFFFFFF, 0}); },
         [] { return new ScanCapabilities2x; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes wire = c.wire();
        _Nembro_TxType* vouched = c.make();
        EXPECT_FALSE(readFrom(*vouched, wire));
        qv::ReleaseValue(vouched);
        _Nembro_TxType* unvouched = c.make();
        UnvouchedInStream in(static_cast<int32_t>(wire.size()), wire.data());
        EXPECT_EQ(in.read(*unvouched), 0);
        qv::ReleaseValue(unvouched);
    }
}

}  // namespace
