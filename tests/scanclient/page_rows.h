// A page compared with the one it should be row by row, so that a page
// shifted or turned by a row names the first row that went wrong.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

inline void expectRows(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, size_t rowBytes)
{
    ASSERT_GT(rowBytes, 0u);
    ASSERT_EQ(got.size(), want.size());
    for (size_t at = 0; at < want.size(); at += rowBytes) {
        const size_t end = std::min(at + rowBytes, want.size());
        ASSERT_TRUE(std::equal(want.begin() + static_cast<long>(at), want.begin() + static_cast<long>(end),
                               got.begin() + static_cast<long>(at)))
            << "row " << at / rowBytes << " of " << (want.size() + rowBytes - 1) / rowBytes;
    }
}
