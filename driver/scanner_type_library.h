// The registration of type library DRIVERLib, which describes the toolkit
// interfaces to hosts that read type information.
#pragma once

#include "platform/windows_types.h"

// The library's locale (an LCID): US English.
inline constexpr DWORD kScannerTypeLibraryLocale = 0x409;

// Registers the library that `modulePath`, the driver's full path, holds; the
// failing call's HRESULT.
HRESULT RegisterScannerTypeLibrary(const char* modulePath);
// Removes the library's registration; the failing call's HRESULT.
HRESULT UnregisterScannerTypeLibrary();
