// The Windows base types and HRESULT values that the system's interfaces are
// written in. On Windows they are the SDK's own. Elsewhere they ship with the
// host header, which a host compiles against alone, so they are defined there
// once (com_base.h).
#pragma once

#ifdef _WIN32
#include <cstdint>
#include <windows.h>

// HRESULT bit patterns are given as unsigned words; the type itself is signed.
constexpr HRESULT MakeHResult(uint32_t bits) { return static_cast<HRESULT>(bits); }
#else
#include "com_base.h"
#endif
