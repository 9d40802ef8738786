// The registration of type library DRIVERLib, which describes the toolkit
// interfaces to hosts that read type information.
#pragma once

#include <filesystem>

#include "driver/registration_undo.h"
#include "platform/windows_types.h"

// The library's locale (an LCID): US English.
inline constexpr DWORD kScannerTypeLibraryLocale = 0x409;

// Registers the library that `modulePath`, the driver's full path, holds,
// keeping in `undo` first the keys that the registration writes; the failing
// call's HRESULT.
HRESULT RegisterScannerTypeLibrary(const std::filesystem::path& modulePath, RegistrationUndo& undo);
// Removes the library's registration; S_OK when it is not registered, else
// the failing call's HRESULT.
HRESULT UnregisterScannerTypeLibrary();
