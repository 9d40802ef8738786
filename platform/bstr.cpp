/*
 * Builds counted texts in one task-memory block: a 32-bit byte count, the characters, then a NUL.
 * Callers hold the address of the characters, so freeing and measuring step back to the count
 * before them.
 */
#include "platform/bstr.h"

#include <cstdint>
#include <cstring>

#include "platform/task_memory.h"

namespace {

using ByteCount = uint32_t;

// The largest length whose byte count, prefix and NUL still fit the count.
constexpr UINT kMaxBstrLength = (UINT32_MAX - sizeof(ByteCount) - sizeof(OLECHAR)) / sizeof(OLECHAR);

ByteCount* prefixOf(BSTR text) { return reinterpret_cast<ByteCount*>(text) - 1; }

} // namespace

BSTR SysAllocString(const OLECHAR* text)
{
    return text ? SysAllocStringLen(text, static_cast<UINT>(lstrlenW(text))) : nullptr;
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    if (length > kMaxBstrLength) return nullptr;
    const size_t bytes = size_t{length} * sizeof(OLECHAR);
    auto* prefix = static_cast<ByteCount*>(CoTaskMemAlloc(sizeof(ByteCount) + bytes + sizeof(OLECHAR)));
    if (!prefix) return nullptr;
    *prefix = static_cast<ByteCount>(bytes);
    auto* units = reinterpret_cast<OLECHAR*>(prefix + 1);
    // A null source gives zeroed characters, for the caller to fill in.
    if (text)
        std::memcpy(units, text, bytes);
    else
        std::memset(units, 0, bytes);
    units[length] = 0;
    return units;
}

void SysFreeString(BSTR text)
{
    if (text) CoTaskMemFree(prefixOf(text));
}

// The prefix counts bytes: with two-byte characters, three of them store 6, which divides back to
// 3.
UINT SysStringLen(BSTR text) { return text ? *prefixOf(text) / sizeof(OLECHAR) : 0; }
