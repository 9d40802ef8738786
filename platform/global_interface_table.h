// The global interface table: hands an interface registered on one thread to
// other threads of the process by a cookie. Everything here runs in one
// apartment-free process, so an entry is the registered pointer itself.
#pragma once

#include "platform/unknown.h"

#ifdef _WIN32
#include <objbase.h>
#else
inline constexpr CLSID CLSID_StdGlobalInterfaceTable = {
    0x00000323, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IGlobalInterfaceTable = {
    0x00000146, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IGlobalInterfaceTable : IUnknown {
    // Holds a reference to `unknown` until revoked; *cookie (never 0) names it.
    virtual HRESULT RegisterInterfaceInGlobal(IUnknown* unknown, REFIID riid, DWORD* cookie) = 0;
    // Drops the entry and its reference; E_INVALIDARG for an unknown cookie.
    virtual HRESULT RevokeInterfaceFromGlobal(DWORD cookie) = 0;
    // The entry asked for `riid`, with a reference that the caller releases;
    // E_INVALIDARG (and *ppv null) for an unknown cookie.
    virtual HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID riid, void** ppv) = 0;

protected:
    ~IGlobalInterfaceTable() = default;
};

// The process's one table, as CoCreateInstance of CLSID_StdGlobalInterfaceTable
// hands it out. It lives until the process ends.
IGlobalInterfaceTable* StdGlobalInterfaceTable();
#endif
