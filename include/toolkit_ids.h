// The identifiers under which a host finds the driver: the one creatable class,
// its ProgIDs and the type library that describes the toolkit interfaces. The
// interface identifiers stand beside their interfaces (toolkit_interfaces.h).
#pragma once

#include "com_base.h"

// Class `scanner`, which answers every toolkit interface; hosts create it in process.
inline constexpr CLSID CLSID_scanner = {
    0xCC6DDB0E, 0x0ACA, 0x450B, {0x80, 0xED, 0x46, 0x06, 0x12, 0x39, 0xA3, 0xC2}};

// ProgIDs of class `scanner`: the versioned one and the one that follows the
// current version.
inline constexpr char SCANNER_PROGID[] = "QVAiO_tavrex_k7.scanner.1";
inline constexpr char SCANNER_VERSION_INDEPENDENT_PROGID[] = "QVAiO_tavrex_k7.scanner";

// Type library DRIVERLib, version 1.0: the toolkit interfaces except IResolution,
// the toolkit records except RES_CAPABILITIES, and URS_STATE.
inline constexpr GUID LIBID_DRIVERLib = {
    0x11D6E6DC, 0x4A96, 0x4CB0, {0x80, 0xB5, 0x65, 0x1C, 0xD5, 0x47, 0x63, 0x0D}};
inline constexpr WORD DRIVERLib_VERSION_MAJOR = 1;
inline constexpr WORD DRIVERLib_VERSION_MINOR = 0;
