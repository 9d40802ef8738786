// The COM text forms of identifiers, in host (UTF-16) text; their narrowing to
// the ANSI code page is that of ansi_code_page.h.
#pragma once

#include <string>
#include <string_view>

#include "platform/ansi_code_page.h"
#include "platform/guid.h"

using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

inline constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3);

// The braced upper-case text of `iid` in task memory, which the caller frees
// with CoTaskMemFree. E_OUTOFMEMORY (and *text null) when it cannot be had.
HRESULT StringFromIID(REFIID iid, LPOLESTR* text);

// Parses a braced identifier text; CO_E_CLASSSTRING when it is not one.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
