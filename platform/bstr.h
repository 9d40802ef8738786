// BSTR, the COM runtime's counted text: the units are preceded by their byte
// count (32 bits) and followed by a NUL, and may hold NULs themselves. A BSTR
// points at its first unit; a null BSTR is the empty text.
#pragma once

#include <memory>

#include "platform/ole_strings.h"

using BSTR = OLECHAR*;

// A copy of the NUL-terminated `text`; null for a null text or when the memory
// cannot be had.
BSTR SysAllocString(const OLECHAR* text);
// A copy of `length` units of `text`, NULs included; with `text` null, that
// many zero units. Null when the memory cannot be had or `length` passes what
// the 32-bit byte count can hold.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// Null is accepted and ignored.
void SysFreeString(BSTR text);
// Units in the text, embedded NULs counted; 0 for null.
UINT SysStringLen(BSTR text);

// Owns a BSTR and frees it.
struct BstrFree {
    void operator()(OLECHAR* text) const { SysFreeString(text); }
};
using UniqueBstr = std::unique_ptr<OLECHAR, BstrFree>;
