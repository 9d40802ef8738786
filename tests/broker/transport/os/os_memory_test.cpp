#include "broker/transport/os/os_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "broker/transport/os/os_limits.h"

namespace {

TEST(qvOSMalloc, ZeroBytesGiveDistinctWritableBlocks)
{
    std::unique_ptr<uint8_t, BrokerFree> a{static_cast<uint8_t*>(qvOSMalloc(0))};
    std::unique_ptr<uint8_t, BrokerFree> b{static_cast<uint8_t*>(qvOSMalloc(0))};
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a.get(), b.get());
    *a = 0x5A;  // the one byte is really there (the sanitizer build checks)
    *b = 0xA5;
    EXPECT_EQ(*a, 0x5A);
}

TEST(qvOSMalloc, ServesTheSizeAskedFor)
{
    std::unique_ptr<uint8_t[], BrokerFree> block{static_cast<uint8_t*>(qvOSMalloc(4096))};
    ASSERT_NE(block, nullptr);
    std::memset(block.get(), 0xCC, 4096);
    EXPECT_EQ(block[4095], 0xCC);
}

TEST(qvOSMalloc, SizesBeyondThirtyTwoBitsFailInsteadOfShrinking)
{
    // Each would be served as a small block if the size were cut to 32 bits.
    const uint64_t sizes[] = {kOSAllocationLimit, kOSAllocationLimit + 1, kOSAllocationLimit + 16, UINT64_MAX};
    for (uint64_t size : sizes) {
        SCOPED_TRACE(size);
        EXPECT_EQ(qvOSMalloc(size), nullptr);
    }
}

TEST(qvOSRealloc, KeepsTheOctetsAndRefusesSizesBeyondThirtyTwoBits)
{
    auto* block = static_cast<uint8_t*>(qvOSMalloc(16));
    ASSERT_NE(block, nullptr);
    for (uint8_t i = 0; i < 16; ++i) block[i] = i;
    // A refused size leaves the block as it was, still the caller's.
    EXPECT_EQ(qvOSRealloc(block, kOSAllocationLimit), nullptr);
    EXPECT_EQ(block[15], 15);
    auto* grown = static_cast<uint8_t*>(qvOSRealloc(block, 1 << 20));
    ASSERT_NE(grown, nullptr);
    for (uint8_t i = 0; i < 16; ++i) ASSERT_EQ(grown[i], i);
    grown[(1 << 20) - 1] = 0x5A;  // the new room is really there
    std::unique_ptr<uint8_t[], BrokerFree> shrunk{static_cast<uint8_t*>(qvOSRealloc(grown, 0))};
    EXPECT_NE(shrunk, nullptr);
}

TEST(qvOSFree, NullIsIgnored) { qvOSFree(nullptr); }

struct Allocated : BrokerAllocated {
    Allocated() { ++made; }
    ~Allocated() { --made; }
    uint64_t payload[2] = {};
    static inline int made = 0;
};

TEST(BrokerAllocated, ObjectsComeAndGoThroughTheLayer)
{
    std::unique_ptr<Allocated> one{new Allocated};
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(Allocated::made, 1);
    one.reset();
    EXPECT_EQ(Allocated::made, 0);
}

TEST(BrokerAllocated, ArrayBeyondTheSizeLimitIsNullAndNothingIsBuilt)
{
    // 16-byte elements: 2^28 of them make 4 GiB, one more than the layer serves.
    const size_t count = size_t{1} << 28;
    Allocated* none = new (std::nothrow) Allocated[count];
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(Allocated::made, 0);
}

}  // namespace
