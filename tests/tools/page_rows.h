// How the end-to-end scans hold a page that the scan host wrote against the
// page that the emulator sent: the same geometry, then row for row the same
// samples, within a tolerance where the two decoders may round apart.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>

#include "tests/support/pnm_file.h"

// The first row in which the two differ by more than `tolerance` in a
// sample; -1 when none does.
inline int FirstDifferentRow(const PnmImage& got, const PnmImage& want, int tolerance)
{
    const size_t stride = size_t(want.width) * want.components;
    for (int y = 0; y < want.height; ++y)
        for (size_t i = y * stride; i < (y + 1) * stride; ++i)
            if (std::abs(int(got.samples[i]) - int(want.samples[i])) > tolerance) return y;
    return -1;
}

inline void ExpectSameGeometry(const PnmImage& got, const PnmImage& want)
{
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.components, want.components);
    ASSERT_EQ(got.samples.size(), want.samples.size());
}
