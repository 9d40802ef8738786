#include "imaging/stream_copy.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void streamCopy(BYTE* dst, const BYTE* src, DWORD n)
{
#if defined(__SSE2__)
    constexpr uintptr_t kLine = 16;
    // The streaming stores want aligned targets: the bytes before the first
    // aligned one and after the last whole block go the ordinary way.
    const DWORD head = static_cast<DWORD>((kLine - (reinterpret_cast<uintptr_t>(dst) & (kLine - 1))) & (kLine - 1));
    if (head >= n) {
        std::memcpy(dst, src, n);
        return;
    }
    std::memcpy(dst, src, head);
    DWORD i = head;
    for (; i + kLine <= n; i += kLine)
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    std::memcpy(dst + i, src + i, n - i);
#else
    std::memcpy(dst, src, n);
#endif
}

void streamCopyFence()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}
