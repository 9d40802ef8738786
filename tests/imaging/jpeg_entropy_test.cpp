/*
 * Builds small JPEG streams by hand, symbol by symbol, and checks what the pipeline makes of them.
 * `DataWriter` turns coefficients into Huffman-coded bits, and `greyPage` and `flatPage` wrap
 * those bits in the segments of a complete stream. As the quantisation values are 1, the expected
 * samples can be worked out from the DC values. This allows streams that a normal encoder would
 * not write, such as invalid codes, runs past the end of a block and the device's extra end of
 * block.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "imaging/jpeg_tables.h"
#include "imaging/xform.h"
#include "platform/debug_sink.h"
#include "tests/imaging/jpeg_stream_edit.h"
#include "tests/imaging/pipeline_decode.h"

namespace {

// Writes entropy-coded data symbol by symbol with the canonical codes of a
// table spec, stuffing 0xFF bytes and filling the last byte with 1 bits.
class DataWriter {
public:
    explicit DataWriter(const HuffSpec& dc, const HuffSpec& ac) : dc_(codes(dc)), ac_(codes(ac)) {}

    // Writes the low `n` bits, highest first. Between calls `count_` stays in 0 to 7, since the
    // eighth bit flushes the byte.
    void bits(DWORD value, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            acc_ = (acc_ << 1) | ((value >> i) & 1);
            if (++count_ == 8) flushByte();
        }
    }
    // A DC difference of category s with its magnitude bits.
    void dc(int diff) { symbol(dc_, category(diff), diff); }
    // An AC coefficient after `run` zeros.
    void ac(int run, int value) { symbol(ac_, (run << 4) | category(value), value); }
    // Writes the bare code without magnitude bits, for symbols that no coefficient stands for.
    void acSymbol(int sym) { code(ac_, sym); }
    void endOfBlock() { code(ac_, 0x00); }

    // A stream that already ends on a byte boundary gets no padding. Left-over bits 010 become
    // 01011111, or 0x5F, and a last byte that fills up to 0xFF is stuffed like the others.
    Bytes finish()
    {
        while (count_ != 0) bits(1, 1);
        return out_;
    }

private:
    // Length 0 marks a symbol that the table has no code for, which `code` checks before writing.
    struct Code {
        DWORD bits = 0;
        int length = 0;
    };
    static std::vector<Code> codes(const HuffSpec& s)
    {
        std::vector<Code> byValue(256);
        DWORD c = 0;
        int k = 0;
        // Codes of one length count upwards, and moving on to the next length appends a 0 bit. In
        // K.3 the single 2-bit code is 00; counting on gives 01, and the shift makes 010 the first
        // 3-bit code.
        for (int len = 1; len <= 16; ++len, c <<= 1)
            for (int i = 0; i < s.counts[len - 1]; ++i) byValue[s.values[k++]] = {c++, len};
        return byValue;
    }
    // The number of bits in the magnitude: 0 gives 0, -30 gives 5 and 80 gives 7.
    static int category(int v)
    {
        int s = 0;
        for (int a = v < 0 ? -v : v; a; a >>= 1) ++s;
        return s;
    }
    void code(const std::vector<Code>& table, int sym)
    {
        ASSERT_GT(table[sym].length, 0) << "no code for symbol " << sym;
        bits(table[sym].bits, table[sym].length);
    }
    void symbol(const std::vector<Code>& table, int sym, int v)
    {
        code(table, sym);
        const int s = sym & 15;
        // A negative value is stored as v + 2^s - 1, so its first bit is 0: -30 with s = 5 becomes
        // 1, written 00001, while 3 is written 11. For size 0 nothing follows the code.
        if (s) bits(static_cast<DWORD>(v < 0 ? v + (1 << s) - 1 : v), s);
    }
    void flushByte()
    {
        out_.push_back(static_cast<uint8_t>(acc_));
        // Without the zero byte the decoder would take the 0xFF for the start of a marker.
        if (out_.back() == 0xFF) out_.push_back(0x00);
        acc_ = 0;
        count_ = 0;
    }

    std::vector<Code> dc_, ac_;
    DWORD acc_ = 0;
    int count_ = 0;
    Bytes out_;
};

// A grey page of `blocks` 8 x 8 blocks side by side, all quantisation values
// 1, coded by `write` with the tables given.
Bytes greyPage(int blocks, const HuffSpec& ac, const std::function<void(DataWriter&)>& write)
{
    // The length 67 is its own two bytes, the table number and 64 values.
    Bytes dqt = {0xFF, 0xDB, 0x00, 67, 0x00};
    dqt.insert(dqt.end(), 64, 1);
    const int width = 8 * blocks;
    DataWriter w(kAnnexKLumaDc, ac);
    write(w);
    return cat({{0xFF, 0xD8}, dqt, huffSegment(0x00, kAnnexKLumaDc), huffSegment(0x10, ac),
                segment(0xC0, {8, 0, 8, uint8_t(width >> 8), uint8_t(width), 1, 1, 0x11, 0}),
                segment(0xDA, {1, 1, 0x00, 0, 63, 0}), w.finish(), {0xFF, 0xD9}});
}

// A page of one MCU of `n` components sampled 1x1, each block flat at DC dcs[c].
Bytes flatPage(int n, const int* dcs, bool endEarly)
{
    Bytes dqt = {0xFF, 0xDB, 0x00, 67, 0x00};
    dqt.insert(dqt.end(), 64, 1);
    DataWriter w(kAnnexKLumaDc, kAnnexKLumaAc);
    // With `endEarly` two blocks are coded while the headers still announce `n` components, so the
    // EOI arrives in the middle of the MCU.
    for (int c = 0; c < (endEarly ? 2 : n); ++c) {
        // Each component has its own predictor, which starts at 0, so the difference in its first
        // block is the DC value itself.
        w.dc(dcs[c]);
        w.endOfBlock();
    }
    Bytes frame = {8, 0, 8, 0, 8, uint8_t(n)};
    Bytes scan = {uint8_t(n)};
    for (int c = 0; c < n; ++c) {
        frame.insert(frame.end(), {uint8_t(c + 1), 0x11, 0});
        scan.insert(scan.end(), {uint8_t(c + 1), 0x00});
    }
    scan.insert(scan.end(), {0, 63, 0});
    const auto seg = [](uint8_t code, const Bytes& body) {
        // The length is written in one byte, enough here: the frame of four components has 18
        // bytes and the length 20.
        Bytes s = {0xFF, code, 0, uint8_t(body.size() + 2)};
        s.insert(s.end(), body.begin(), body.end());
        return s;
    };
    return cat({{0xFF, 0xD8}, dqt, huffSegment(0x00, kAnnexKLumaDc), huffSegment(0x10, kAnnexKLumaAc), seg(0xC0, frame),
                seg(0xDA, scan), w.finish(), {0xFF, 0xD9}});
}

TEST(JpegEntropy, FourComponentsInterleaveAndFillWhite)
{
    const int dcs[4] = {80, -80, 160, -160};  // 138, 118, 148, 108 after the level shift
    const PipelineDecode got = decodeWithPipeline(flatPage(4, dcs, false), 4096);
    ASSERT_EQ(got.result, IP_DONE);
    EXPECT_EQ(got.traits.lPixelBits, 32);
    ASSERT_EQ(got.rows.size(), 8u * 8 * 4);
    for (size_t px = 0; px < 64; ++px) {
        ASSERT_EQ(got.rows[4 * px + 0], 138);
        ASSERT_EQ(got.rows[4 * px + 1], 118);
        ASSERT_EQ(got.rows[4 * px + 2], 148);
        ASSERT_EQ(got.rows[4 * px + 3], 108);
    }
    // EOI after two of the four blocks: the third stays at 128, the fourth at 255.
    const PipelineDecode cut = decodeWithPipeline(flatPage(4, dcs, true), 4096);
    ASSERT_EQ(cut.result, IP_DONE);
    ASSERT_EQ(cut.rows.size(), 8u * 8 * 4);
    EXPECT_EQ(cut.rows[0], 138);
    EXPECT_EQ(cut.rows[1], 118);
    EXPECT_EQ(cut.rows[2], 128);
    EXPECT_EQ(cut.rows[3], 255);
}

// A block whose 63 AC coefficients are all coded, alternating 3 and -2.
void fullBlock(DataWriter& w, int dcDiff)
{
    w.dc(dcDiff);
    // Coefficient 63 fills the block, so no end of block is written; the decoder knows from the
    // count that the block is over.
    for (int k = 1; k < 64; ++k) w.ac(0, (k & 1) ? 3 : -2);
}

TEST(JpegEntropy, DeviceModeReadsTheEndOfBlockAfterTheLastCoefficient)
{
    const Bytes plain = greyPage(2, kAnnexKLumaAc, [](DataWriter& w) {
        fullBlock(w, 40);
        fullBlock(w, -25);
    });
    const Bytes device = greyPage(2, kAnnexKLumaAc, [](DataWriter& w) {
        fullBlock(w, 40);
        w.endOfBlock();
        fullBlock(w, -25);
        w.endOfBlock();
    });
    const PipelineDecode normal = decodeWithPipeline(plain, 4096);
    ASSERT_EQ(normal.result, IP_DONE);
    ASSERT_EQ(normal.rows.size(), 16u * 8);
    // The last argument switches on device mode, in which the end of block has to be consumed
    // after a full block too.
    const PipelineDecode got = decodeWithPipeline(device, 4096, 0, 1);
    EXPECT_EQ(got.result, IP_DONE);
    EXPECT_TRUE(got.rows == normal.rows);
    // Without its end of block the device's block runs into the next one.
    EXPECT_EQ(decodeWithPipeline(plain, 4096, 0, 1).result, IP_FATAL_ERROR);
}

TEST(JpegEntropy, BadDataFailsWithItsDebuggerTexts)
{
    const std::string convert = "-->JPEG_DECOMPRESSION: jpgDecode_convert: got a syntax error\n";
    const std::string badHuff = "-->JPEG_DECOMPRESSION: jparse aux code BAD_HUFF_CODE\n";
    static constexpr BYTE kOddValues[3] = {0x00, 0x01, 0x20};  // 0x20: a run of 2 with no value
    // Three 2-bit codes: 00, 01 and 10 stand for 0x00, 0x01 and 0x20.
    const HuffSpec oddAc{{0, 3}, kOddValues};
    struct Case {
        const char* name;
        Bytes stream;
        std::string text;
    } cases[] = {
        {"sixteen 1 bits are no code", greyPage(1, kAnnexKLumaAc, [](DataWriter& w) {
             w.dc(0);
             w.bits(0xFFFF, 16);
             w.bits(0, 8);
         }), "-->JPEG_DECOMPRESSION: aux code  not found\n" + badHuff + convert},
        {"a long code cut short by EOI", greyPage(1, kAnnexKLumaAc, [](DataWriter& w) {
             w.dc(0);
             // The DC code and these bits make 11, and the padding adds five 1 bits. The decoder
             // thus sees 14 bits of a longer code before the EOI.
             w.bits(0x1FF, 9);
         }), badHuff + convert},
        {"run and size 0x20", greyPage(1, oddAc, [](DataWriter& w) {
             w.dc(0);
             w.acSymbol(0x20);
         }), "-->JPEG_DECOMPRESSION: parse_block: syntax error\n" + convert},
        {"run beyond the block", greyPage(1, kAnnexKLumaAc, [](DataWriter& w) {
             w.dc(0);
             // Each call moves on 16 places, to coefficients 16, 32, 48 and then 64, one past the
             // last.
             for (int i = 0; i < 5; ++i) w.ac(15, 1);
         }), convert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebugSinkCapture capture;
        EXPECT_EQ(decodeWithPipeline(c.stream, 4096).result, IP_FATAL_ERROR);
        EXPECT_EQ(capture.text(), c.text);
    }
}

TEST(JpegEntropy, DcPredictorCarriesAcrossBlocks)
{
    // Two flat blocks: DC 80, then 80 - 30. With quantisation 1 a DC of d is
    // d / 8 above mid grey, rounded down.
    const Bytes page = greyPage(2, kAnnexKLumaAc, [](DataWriter& w) {
        w.dc(80);
        w.endOfBlock();
        // The second DC is 50, and 50 / 8 rounds down to 6, which gives 134. Had the predictor
        // gone back to 0, -30 would give 124.
        w.dc(-30);
        w.endOfBlock();
    });
    const PipelineDecode got = decodeWithPipeline(page, 4096);
    ASSERT_EQ(got.result, IP_DONE);
    ASSERT_EQ(got.rows.size(), 16u * 8);
    EXPECT_EQ(got.rows[0], 138);
    EXPECT_EQ(got.rows[8], 134);
}

} // namespace
