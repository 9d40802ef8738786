#include "imaging/scale_bilevel.h"

#include <array>
#include <cmath>

namespace {

// Bits an input byte may become in the byte reduction, and an input nibble in
// the enlargement.
constexpr int kMinBits = 4, kMaxBits = 8;

// The k-bit image of a byte: output bit j (most significant first) is the OR
// of the input bits it covers, [j*8/k, (j+1)*8/k).
constexpr auto kReduceTables = [] {
    std::array<std::array<BYTE, 256>, kMaxBits + 1> t{};
    for (int k = kMinBits; k <= kMaxBits; ++k)
        for (int b = 0; b < 256; ++b) {
            int v = 0;
            for (int j = 0; j < k; ++j) {
                bool black = false;
                for (int i = j * 8 / k; i < (j + 1) * 8 / k; ++i) black |= (b >> (7 - i)) & 1;
                v = (v << 1) | black;
            }
            t[k][b] = static_cast<BYTE>(v);
        }
    return t;
}();

// The m-bit image of a nibble: output bit j takes input bit j*4/m.
constexpr auto kEnlargeTables = [] {
    std::array<std::array<BYTE, 16>, kMaxBits + 1> t{};
    for (int m = kMinBits; m <= kMaxBits; ++m)
        for (int n = 0; n < 16; ++n) {
            int v = 0;
            for (int j = 0; j < m; ++j) v = (v << 1) | ((n >> (3 - j * 4 / m)) & 1);
            t[m][n] = static_cast<BYTE>(v);
        }
    return t;
}();

// Smoothing window: four columns (left of the pair, the pair, right of it) of
// the rows above, current and below, 4 bits each, above in the high bits.
constexpr int kWindowBits = 12;
constexpr int kGroupBits = 3;  // output pixels per input pair

struct SmoothTables {
    // [rows-1][window]: rows x 3 bits, the first output row in the high bits.
    uint16_t groups[3][1 << kWindowBits];
};

SmoothTables buildSmoothTables()
{
    SmoothTables t{};
    for (int rows = 1; rows <= 3; ++rows)
        for (int w = 0; w < (1 << kWindowBits); ++w) {
            const auto px = [w](int y, int x) { return (w >> ((2 - y) * 4 + (3 - x))) & 1; };
            int v = 0;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < kGroupBits; ++c) {
                    // Centre of the output pixel in window coordinates (pair at x 1 and 2, current row y 1).
                    const double x = 1.0 + (c + 0.5) / 1.5 - 0.5, y = 1.0 + (r + 0.5) / rows - 0.5;
                    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
                    const double fx = x - x0, fy = y - y0;
                    const double blend = (1 - fy) * ((1 - fx) * px(y0, x0) + fx * px(y0, x0 + 1)) +
                                         fy * ((1 - fx) * px(y0 + 1, x0) + fx * px(y0 + 1, x0 + 1));
                    v = (v << 1) | (blend >= 0.5 - 1e-9);
                }
            t.groups[rows - 1][w] = static_cast<uint16_t>(v);
        }
    return t;
}

const SmoothTables& smoothTables()
{
    static const SmoothTables tables = buildSmoothTables();
    return tables;
}

int pixelAt(const BYTE* row, uint32_t pixels, int64_t i)
{
    if (i < 0 || i >= int64_t{pixels}) return 0;
    return (row[i >> 3] >> (7 - (i & 7))) & 1;
}

// Byte k of a row with the pixels past its width white.
BYTE byteAt(const BYTE* row, uint32_t pixels, uint32_t k)
{
    if (uint64_t(k) * 8 >= pixels) return 0;
    const uint32_t left = pixels - k * 8;
    return left >= 8 ? row[k] : static_cast<BYTE>(row[k] & (0xFF00 >> left));
}

class BitWriter {
public:
    BitWriter(BYTE* dst, uint32_t capacity) : dst_(dst), capacity_(capacity) {}

    // Appends the low `count` bits of `bits`, most significant first.
    void put(uint32_t bits, int count)
    {
        for (int i = count - 1; i >= 0; --i, ++pos_) {
            if (pos_ >= capacity_) continue;
            const BYTE m = static_cast<BYTE>(0x80 >> (pos_ & 7));
            BYTE& b = dst_[pos_ >> 3];
            b = static_cast<BYTE>(((bits >> i) & 1) ? b | m : b & ~m);
        }
    }
    uint32_t written() const { return pos_ < capacity_ ? pos_ : capacity_; }

private:
    BYTE* dst_;
    uint32_t capacity_;
    uint32_t pos_ = 0;
};

} // namespace

uint32_t bilevelReduce(const BYTE* src, uint32_t pixels, uint32_t factor, BYTE* dst, uint32_t capacityPixels)
{
    BitWriter out(dst, capacityPixels);
    // Output bits per byte in 12 fraction bits: 8 x factor.
    const uint32_t perByte = factor / 2;
    uint32_t acc = 0;
    for (uint32_t k = 0; uint64_t(k) * 8 < pixels; ++k) {
        acc += perByte;
        const int bits = static_cast<int>(acc >> 12);
        acc &= 0xFFF;
        out.put(kReduceTables[bits][byteAt(src, pixels, k)], bits);
    }
    return out.written();
}

uint32_t bilevelEnlarge(const BYTE* src, uint32_t pixels, uint32_t factor, BYTE* dst, uint32_t capacityPixels)
{
    BitWriter out(dst, capacityPixels);
    // Output bits per nibble in 16.16: 4 x factor.
    const uint64_t perNibble = uint64_t(factor) * 4;
    uint64_t acc = 0;
    for (uint32_t k = 0; uint64_t(k) * 4 < pixels; ++k) {
        acc += perNibble;
        const int bits = static_cast<int>(acc >> 16);
        acc &= 0xFFFF;
        const BYTE b = byteAt(src, pixels, k / 2);
        out.put(kEnlargeTables[bits][(k & 1) ? b & 15 : b >> 4], bits);
    }
    return out.written();
}

uint32_t bilevelSmooth(const BYTE* above, const BYTE* cur, const BYTE* below, uint32_t pixels, int rows,
                       BYTE* const dst[], uint32_t capacityPixels)
{
    const SmoothTables& t = smoothTables();
    BitWriter outs[3] = {{dst[0], capacityPixels}, {rows > 1 ? dst[1] : dst[0], capacityPixels},
                         {rows > 2 ? dst[2] : dst[0], capacityPixels}};
    const BYTE* window[3] = {above, cur, below};
    for (int64_t p = 0; p < int64_t{pixels}; p += 2) {
        int w = 0;
        for (const BYTE* row : window)
            for (int64_t x = p - 1; x <= p + 2; ++x) w = (w << 1) | pixelAt(row, pixels, x);
        const uint16_t g = t.groups[rows - 1][w];
        for (int r = 0; r < rows; ++r) outs[r].put(g >> ((rows - 1 - r) * kGroupBits), kGroupBits);
    }
    return outs[0].written();
}

BYTE bilevelThinningMask(BYTE b)
{
    return static_cast<BYTE>(b & ((b << 1) | (b >> 1)));
}

void bilevelFinish(const BYTE* src, uint32_t have, BYTE* dst, uint32_t pixels)
{
    const uint32_t bytes = (pixels + 7) / 8;
    for (uint32_t k = 0; k < bytes; ++k) dst[k] = byteAt(src, have < pixels ? have : pixels, k);
}
