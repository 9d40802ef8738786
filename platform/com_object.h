// The reference counting and interface lookup of the COM runtime's own heap
// objects: one interface beside IUnknown, an atomic count, and the object
// deleted at its last Release.
#pragma once

#include <atomic>
#include <memory>

#include "platform/unknown.h"

template <typename Interface>
class ComObject : public Interface {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == iid_) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override
    {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    // Makes an object with one reference and asks it for `riid`, which the
    // caller then holds alone; E_OUTOFMEMORY when it cannot be made.
    template <typename Object, typename... Args>
    static HRESULT CreateAndQuery(REFIID riid, void** ppv, Args&&... args)
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        std::unique_ptr<Object> made(new (std::nothrow) Object(std::forward<Args>(args)...));
        if (!made) return E_OUTOFMEMORY;
        Object* object = made.release();
        const HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }

protected:
    explicit ComObject(const IID& iid) : iid_(iid) {}
    virtual ~ComObject() = default;

private:
    const IID& iid_;
    std::atomic<ULONG> refs_{1};
};
