// BSTR, the COM runtime's counted text; SysAllocString and its kin are
// declared with the host's runtime functions.
#pragma once

#include <memory>

#include "com_runtime.h"
#include "platform/ole_strings.h"

// Owns a BSTR and frees it.
struct BstrFree {
    void operator()(OLECHAR* text) const { SysFreeString(text); }
};
using UniqueBstr = std::unique_ptr<OLECHAR, BstrFree>;
