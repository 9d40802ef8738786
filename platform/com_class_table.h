// The in-process COM runtime's class table: CoCreateInstance finds a class's
// factory here. Components that would be registered servers elsewhere (an
// outside log sink) register their factories at run time, into one table per
// process that every module shares (it lives in the process services library);
// the standard global interface table and the network device store are built
// into CoCreateInstance itself.
#pragma once

#include "platform/unknown.h"

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_ALL = 0x17;

inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;

inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
inline constexpr HRESULT CO_E_OBJNOTREG = MakeHResult(0x800401FB);

// Registers `factory` (which must answer IClassFactory) for `clsid` and holds a
// reference to it until revoked; a later registration of the same class
// shadows the earlier one. *cookie names the registration.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags, DWORD* cookie);

// Drops the registration and its reference; CO_E_OBJNOTREG for an unknown cookie.
HRESULT CoRevokeClassObject(DWORD cookie);

// The factory registered last for `clsid`, with a reference that the caller
// releases; REGDB_E_CLASSNOTREG when there is none.
HRESULT GetRegisteredClassFactory(REFCLSID clsid, IClassFactory** factory);

// Creates an object of a built-in class, or else of `clsid` through its
// registered factory, and asks it for `riid`. REGDB_E_CLASSNOTREG when no
// factory is registered or `context` allows no in-process server; otherwise
// the factory's result. *ppv is null on every failure.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);
