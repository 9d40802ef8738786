/*
 * Pins down the counting contract of ZOLK_Body: a new body has count zero and owns itself from the
 * first added reference until the last release deletes it. The derived destructor sets a flag to
 * make that moment visible.
 */
#include "broker/transport/reference/zolk_body.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Body : ZOLK_Body {
    explicit Body(bool* destroyed) : destroyed_(destroyed) {}
    ~Body() override { *destroyed_ = true; }
    // Points at a flag outside the body, so it can still be read after the deletion.
    bool* destroyed_;
};

TEST(ZOLK_Body, StartsAtZeroAndDiesWithTheLastHolder)
{
    bool destroyed = false;
    Body* body = new Body(&destroyed);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->_ref_count(), 0);
    body->_add_ref();
    body->_add_ref();
    body->_release();
    EXPECT_FALSE(destroyed);
    body->_release();
    EXPECT_TRUE(destroyed);
}

TEST(ZOLK_Body, HoldersOnSeveralThreadsReleaseItExactlyOnce)
{
    bool destroyed = false;
    Body* body = new Body(&destroyed);
    constexpr int kThreads = 4, kEach = 2000;
    body->_add_ref();  // the test's own reference keeps it alive meanwhile
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([body] {
            for (int i = 0; i < kEach; ++i) {
                body->_add_ref();
                body->_release();
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(destroyed);
    // 4 × 2000 adds match as many releases, leaving the test's own reference; a lost update would
    // show here.
    EXPECT_EQ(body->_ref_count(), 1);
    body->_release();
    EXPECT_TRUE(destroyed);
}

}  // namespace
