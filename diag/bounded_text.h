// Copying texts into the log's fixed-size character fields.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

// Copies `text` into `buffer` of `size` bytes, cut to size - 1 characters,
// always terminated. Nothing happens when `size` is 0.
inline void CopyBounded(char* buffer, size_t size, std::string_view text)
{
    if (size == 0) return;
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}
