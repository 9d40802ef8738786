// Every vector kernel against its scalar twin, bit for bit, on inputs that
// reach the corners of the arithmetic: the fast path must never be a
// different decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/byte_lookup.h"
#include "imaging/cpu_features.h"
#include "imaging/jpeg_idct.h"
#include "imaging/jpeg_interleave.h"
#include "imaging/mirror_pixels.h"
#include "imaging/stream_copy.h"
#include "imaging/sycc_convert.h"

#if QV_HAVE_AVX2_KERNELS

namespace {

class VectorKernels : public testing::Test {
protected:
    void SetUp() override
    {
        if (!cpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
    }
    std::mt19937 rng{20261219};
};

TEST_F(VectorKernels, InverseTransformMatchesTheScalarOneOnEveryKindOfBlock)
{
    // Dequantised coefficients reach about 2^21 from a corrupt stream; the
    // 16-bit multiplies wrap, the samples clamp at both ends.
    struct Range { const char* name; LONG lo, hi; int nonZero; };
    const Range ranges[] = {
        {"small, like a smooth page", -64, 64, 10},
        {"typical", -2048, 2048, 64},
        {"beyond 16 bits", -(1 << 17), 1 << 17, 64},
        {"corrupt-stream extremes", -(1 << 21), 1 << 21, 64},
        {"sparse and large", -(1 << 21), 1 << 21, 3},
    };
    constexpr DWORD kStride = 13;  // rows not 8 apart, as in a row buffer
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.name);
        std::uniform_int_distribution<LONG> value(r.lo, r.hi);
        std::uniform_int_distribution<int> where(0, 63);
        for (int trial = 0; trial < 20000; ++trial) {
            alignas(32) LONG block[64] = {};
            for (int k = 0; k < r.nonZero; ++k) block[where(rng)] = value(rng);
            if (trial % 7 == 0) block[0] = value(rng);
            std::vector<BYTE> expected(8 * kStride, 0xAA), got(8 * kStride, 0xAA);
            alignas(32) LONG scalarBlock[64], vectorBlock[64];
            std::memcpy(scalarBlock, block, sizeof block);
            std::memcpy(vectorBlock, block, sizeof block);
            inverseTransformScalar(scalarBlock, expected.data(), kStride);
            inverseTransformAvx2(vectorBlock, got.data(), kStride);
            ASSERT_EQ(got, expected) << "trial " << trial;
            const LONG zero[64] = {};
            ASSERT_EQ(std::memcmp(scalarBlock, zero, sizeof zero), 0);
            ASSERT_EQ(std::memcmp(vectorBlock, zero, sizeof zero), 0);
        }
    }
}

TEST_F(VectorKernels, InterleaveMatchesTheScalarOneForEveryWidthAndChromaShift)
{
    std::vector<BYTE> planes[3];
    for (std::vector<BYTE>& p : planes) {
        p.resize(200);
        for (BYTE& b : p) b = static_cast<BYTE>(rng());
    }
    const BYTE* src[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
    for (int shift = 0; shift <= 2; ++shift)
        for (DWORD width = 0; width <= 70; ++width) {
            SCOPED_TRACE(testing::Message() << "shift " << shift << " width " << width);
            // One byte beyond the row shows a kernel that writes past it.
            std::vector<BYTE> expected(3 * width + 1, 0x5A), got(3 * width + 1, 0x5A);
            interleave3Scalar(src, shift, width, expected.data());
            interleave3Avx2(src, shift, width, got.data());
            ASSERT_EQ(got, expected);
        }
}

TEST_F(VectorKernels, MirrorMatchesTheScalarOneForEveryWidth)
{
    struct Kernel { const char* name; DWORD pixelBytes; MirrorFn fast; MirrorFn (*choose)(DWORD); };
    const Kernel kernels[] = {
        {"grey", 1, mirrorGreyAvx2, mirrorKernel},
        {"colour", 3, mirrorColourAvx2, mirrorKernel},
        {"grey into a store", 1, mirrorGreyStreamAvx2, mirrorStoreKernel},
        {"colour into a store", 3, mirrorColourStreamAvx2, mirrorStoreKernel},
    };
    std::vector<BYTE> src(3 * 80);
    for (BYTE& b : src) b = static_cast<BYTE>(rng());
    for (const Kernel& k : kernels)
        for (DWORD width = 0; width <= 80; ++width)
            // Every place of the destination against a block boundary.
            for (DWORD offset = 0; offset < 16; ++offset) {
                SCOPED_TRACE(testing::Message() << k.name << " width " << width << " offset " << offset);
                // Exactly the row: a kernel that reads or writes beyond it
                // trips the address sanitiser.
                const std::vector<BYTE> row(src.begin(), src.begin() + k.pixelBytes * width);
                std::vector<BYTE> expected(row.size()), got(row.size() + offset);
                mirrorKernelScalar(k.pixelBytes)(row.data(), expected.data(), width);
                k.fast(row.data(), got.data() + offset, width);
                streamCopyFence();
                ASSERT_EQ(std::vector<BYTE>(got.begin() + offset, got.end()), expected);
                EXPECT_EQ(k.choose(k.pixelBytes), k.fast);
            }
}

TEST_F(VectorKernels, ByteLookupMatchesTheScalarOneForEveryByteAndLength)
{
    BYTE tables[3][256];
    for (auto& table : tables)
        for (BYTE& b : table) b = static_cast<BYTE>(rng());
    // Every byte value at every place of the cycle, then noise.
    std::vector<BYTE> in(256 * 3 + 200);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<BYTE>(i < 768 ? i / 3 : rng());
    const BYTE* const one[3] = {tables[0], tables[0], tables[0]};
    const BYTE* const three[3] = {tables[0], tables[1], tables[2]};
    for (const BYTE* const* t : {one, three})
        for (uint32_t n : {0u, 1u, 31u, 32u, 33u, 95u, 96u, 97u, 100u, 191u, static_cast<uint32_t>(in.size())}) {
            SCOPED_TRACE(testing::Message() << (t == one ? "one table" : "three tables") << ", " << n << " bytes");
            std::vector<BYTE> expected(n), got(n);
            lookupBytesScalar(t, in.data(), expected.data(), n);
            lookupBytesAvx2(t, in.data(), got.data(), n);
            ASSERT_EQ(got, expected);
        }
    EXPECT_EQ(lookupBytesKernel(), lookupBytesAvx2);
}

TEST_F(VectorKernels, YccToRgbMatchesTheScalarOneForEveryPixelValue)
{
    // All 2^24 pixels, one row per luma value; a row of 65536 pixels also
    // ends with a tail that is not a whole vector step when cut short.
    constexpr uint32_t kPixels = 256 * 256;
    std::vector<uint8_t> in(3 * kPixels), expected(3 * kPixels), got(3 * kPixels);
    for (int y = 0; y < 256; ++y) {
        for (uint32_t i = 0; i < kPixels; ++i) {
            in[3 * i] = static_cast<uint8_t>(y);
            in[3 * i + 1] = static_cast<uint8_t>(i >> 8);
            in[3 * i + 2] = static_cast<uint8_t>(i);
        }
        const uint32_t pixels = kPixels - static_cast<uint32_t>(y % 16);
        yccToRgbRowScalar(in.data(), expected.data(), pixels);
        yccToRgbRowAvx2(in.data(), got.data(), pixels);
        ASSERT_EQ(got, expected) << "luma " << y;
    }
}

} // namespace

#endif
