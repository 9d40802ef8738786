/*
 * Checks that a live DebugSinkCapture gathers texts in call order whichever thread sends them, and
 * that earlier texts are not included.
 */
#include "platform/debug_sink.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(DebugSink, CaptureCollectsTextsFromEveryThreadInOrder)
{
    DebugSinkCapture capture;
    OutputDebugStringA("first\n");
    // Joining at once fixes the order.
    std::thread([] { OutputDebugStringA("second\n"); }).join();
    OutputDebugStringA(nullptr);
    EXPECT_EQ(capture.text(), "first\nsecond\n");
}

TEST(DebugSink, TextsOutsideACaptureAreNotKept)
{
    OutputDebugStringA("before\n");
    DebugSinkCapture capture;
    EXPECT_EQ(capture.text(), "");
}

} // namespace
