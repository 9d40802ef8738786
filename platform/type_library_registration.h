// Registration of a type library: the keys under HKEY_CLASSES_ROOT\TypeLib
// that name the library, its version, locale and file. Nothing here reads a
// binary type library, so the caller describes the library itself, and the
// keys are written as the system's registration writes them. Windows has its
// own registration, which reads the library from its file.
#pragma once

#include "platform/guid.h"

using LCID = DWORD;

enum SYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };

inline constexpr HRESULT TYPE_E_REGISTRYACCESS = MakeHResult(0x8002801C);

struct TypeLibraryDescription {
    GUID libid;
    WORD majorVersion;
    WORD minorVersion;
    LCID lcid;
    const char* helpText;  // the library's help string, the version key's default value
};

// Writes TypeLib\{libid}\<major>.<minor> (hexadecimal) with the help text, its
// FLAGS "0", its HELPDIR `helpDir` (empty for null) and <lcid>\win64 =
// `modulePath`, the file that holds the library. The first failing registry
// call's status as an HRESULT; E_INVALIDARG for a null `modulePath`.
HRESULT RegisterTypeLibraryKeys(const TypeLibraryDescription& library, LPCSTR modulePath, LPCSTR helpDir);

// Removes <lcid>\<syskind> of that version, then whatever is left empty above
// it: the locale, the version (FLAGS and HELPDIR do not keep it) and the
// library's own key. TYPE_E_REGISTRYACCESS when that version is not registered.
HRESULT UnregisterTypeLibraryKeys(REFGUID libid, WORD majorVersion, WORD minorVersion, LCID lcid, SYSKIND kind);
