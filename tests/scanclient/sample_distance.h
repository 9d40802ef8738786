// How far decoded samples lie from the reference's: a mean and a worst
// difference within the decoder's tolerance.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

inline void expectSamplesNear(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, double meanLimit,
                              int worstLimit)
{
    ASSERT_EQ(got.size(), want.size());
    int64_t total = 0;
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const int e = std::abs(int(got[i]) - int(want[i]));
        total += e;
        worst = std::max(worst, e);
    }
    EXPECT_LE(double(total) / double(got.size()), meanLimit);
    EXPECT_LE(worst, worstLimit);
}
