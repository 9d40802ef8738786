// Task memory: the allocator through which COM hands texts and buffers to a
// caller that frees them (StringFromIID, for one). CoTaskMemAlloc and
// CoTaskMemFree are declared with the host's runtime functions.
#pragma once

#include "com_runtime.h"
