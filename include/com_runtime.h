// The COM runtime functions that a host of the driver calls, with C linkage,
// in the process library that the host links (libqvaio_process.so, which the
// driver library shares): creating a registered in-process server by its
// class, the task allocator that frees what the toolkit hands out (the texts
// of IHWProperty and IControlPanel), the counted texts (BSTR), and the text
// form of identifiers. On Windows they are the system's own (ole32, oleaut32).
#pragma once

#include <cstddef>

#include "com_base.h"

#ifdef _WIN32
#include <objbase.h>
#include <oleauto.h>
#else
using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
// The COM runtime's counted text: the units are preceded by their byte count
// (32 bits) and followed by a NUL, and may hold NULs themselves. A BSTR points
// at its first unit; a null BSTR is the empty text.
using BSTR = OLECHAR*;

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_ALL = 0x17;

inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;

inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
inline constexpr HRESULT CO_E_OBJNOTREG = MakeHResult(0x800401FB);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x8004F001);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9);

extern "C" {

// Creates an object of `clsid` and asks it for `riid`: through a factory
// registered with CoRegisterClassObject, a class built into the runtime, or the
// in-process server that the registry names under
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, loaded through the module
// loader (which attaches it) and asked for its class factory. The server
// stays loaded for the rest of the process. REGDB_E_CLASSNOTREG when no
// class is found or `context` allows no in-process server, CO_E_DLLNOTFOUND
// when the named library cannot be loaded, CO_E_ERRORINDLL when it exports
// no DllGetClassObject; otherwise the factory's result. *ppv is null on
// every failure.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);

// Registers `factory` (which must answer IClassFactory) for `clsid` and holds
// a reference to it until revoked; a later registration of the same class
// shadows the earlier one. *cookie names the registration.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags, DWORD* cookie);
// Drops the registration and its reference; CO_E_OBJNOTREG for an unknown cookie.
HRESULT CoRevokeClassObject(DWORD cookie);

// Null on failure; a request for 0 bytes gets a valid block of its own.
void* CoTaskMemAlloc(size_t size);
// Null is accepted and ignored.
void CoTaskMemFree(void* block);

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

// The braced upper-case text of `iid` in task memory, which the caller frees
// with CoTaskMemFree. E_OUTOFMEMORY (and *text null) when it cannot be had.
HRESULT StringFromIID(REFIID iid, LPOLESTR* text);
// Parses a braced identifier text; CO_E_CLASSSTRING when it is not one.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);

}  // extern "C"
#endif
