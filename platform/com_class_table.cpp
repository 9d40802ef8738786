/*
 * Keeps the process's class factories in one list under one mutex. Registering adds a reference
 * and hands out a cookie, revoking by that cookie drops the entry with its reference, and a lookup
 * by class gives the caller a reference of its own through QueryInterface.
 */
#include "platform/com_class_table.h"

#include <mutex>
#include <vector>

#include "platform/immortal.h"

namespace {

struct Registration {
    DWORD cookie;
    CLSID clsid;
    IUnknown* factory;
};

struct ClassTable {
    std::mutex mutex;
    std::vector<Registration> entries;
    DWORD nextCookie = 1;
};

// Never torn down, and the factories still registered are not released: their
// components' code may be gone by then.
ClassTable& table()
{
    static Immortal<ClassTable> t;
    return t.get();
}

} // namespace

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD, DWORD, DWORD* cookie)
{
    if (!factory || !cookie) return E_INVALIDARG;
    ClassTable& t = table();
    std::lock_guard lock(t.mutex);
    factory->AddRef();
    *cookie = t.nextCookie++;
    t.entries.push_back({*cookie, clsid, factory});
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie)
{
    IUnknown* factory = nullptr;
    {
        ClassTable& t = table();
        std::lock_guard lock(t.mutex);
        for (auto it = t.entries.begin(); it != t.entries.end(); ++it) {
            if (it->cookie == cookie) {
                factory = it->factory;
                t.entries.erase(it);
                break;
            }
        }
    }
    if (!factory) return CO_E_OBJNOTREG;
    // Released after the lock is given up: a last release runs the factory's own code, which may
    // call back into this table, and the mutex is not recursive.
    factory->Release();
    return S_OK;
}

HRESULT GetRegisteredClassFactory(REFCLSID clsid, IClassFactory** factory)
{
    if (!factory) return E_POINTER;
    *factory = nullptr;
    ClassTable& t = table();
    std::lock_guard lock(t.mutex);
    // Searched from the back so that the newest registration wins: with cookies 1 and 2 for one
    // class, 2 answers until it is revoked, then 1.
    for (auto it = t.entries.rbegin(); it != t.entries.rend(); ++it) {
        if (it->clsid == clsid) {
            if (FAILED(it->factory->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(factory))))
                *factory = nullptr;
            break;
        }
    }
    return *factory ? S_OK : REGDB_E_CLASSNOTREG;
}
