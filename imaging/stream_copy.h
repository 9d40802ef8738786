// Copying into memory that is not read again soon: a page-sized store that
// is read back only once the whole page is in. Its stores bypass the caches,
// so they neither fetch the lines they overwrite nor push out what the next
// rows need.
#pragma once

#include "platform/windows_types.h"

// Copies `n` bytes from `src` to `dst`, which must not overlap. The copy is
// complete for this thread at once; call streamCopyFence() before another
// thread, or the device, may read it.
void streamCopy(BYTE* dst, const BYTE* src, DWORD n);

// Orders every streaming copy before the stores that follow.
void streamCopyFence();
