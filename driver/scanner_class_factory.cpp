/*
 * Hands COM the one factory that makes CScanner objects. The factory is a function-local static,
 * so its AddRef and Release keep no count of their own but lock and unlock the module.
 * CreateInstance builds an object, queries it for the requested interface and leaves the caller
 * holding the reference.
 */
#include "driver/scanner_class_factory.h"

#include <new>

#include "driver/com_module.h"
#include "driver/scanner.h"

namespace {

class CScannerFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override
    {
        ModuleLock();
        // A fixed figure; COM callers may use the returned count only for diagnostics.
        return 2;
    }
    ULONG Release() override
    {
        // Declared before the unlock so that it is destroyed after it.
        const ModuleCallUnderway underway;
        ModuleUnlock();
        return 1;
    }

    // An aggregated object is handed out only as its inner unknown, the one
    // interface through which its outer object controls it.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
        CScanner* made = nullptr;
        try {
            made = new CScanner(outer);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        IUnknown* inner = made->InnerUnknown();
        // Holds the object through the query: the count goes 1, 2, 1 on success and 1, 0 on
        // failure.
        inner->AddRef();
        const HRESULT hr = inner->QueryInterface(riid, ppv);
        inner->Release();  // deletes the object when the query failed
        return hr;
    }

    HRESULT LockServer(BOOL lock) override
    {
        const ModuleCallUnderway underway;
        ServerLock(lock != FALSE);
        return S_OK;
    }
};

}  // namespace

IClassFactory* ScannerClassFactory()
{
    static CScannerFactory factory;
    return &factory;
}
