#include "platform/global_interface_table.h"

#include <map>
#include <mutex>

#include "platform/immortal.h"

namespace {

class StdTable final : public IGlobalInterfaceTable {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IGlobalInterfaceTable) {
            *ppv = static_cast<IGlobalInterfaceTable*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The table lives as long as the process, so its count is not kept.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT RegisterInterfaceInGlobal(IUnknown* unknown, REFIID, DWORD* cookie) override
    {
        if (!unknown || !cookie) return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        unknown->AddRef();
        *cookie = nextCookie_++;
        entries_[*cookie] = unknown;
        return S_OK;
    }

    HRESULT RevokeInterfaceFromGlobal(DWORD cookie) override
    {
        IUnknown* unknown = nullptr;
        {
            std::lock_guard lock(mutex_);
            auto it = entries_.find(cookie);
            if (it == entries_.end()) return E_INVALIDARG;
            unknown = it->second;
            entries_.erase(it);
        }
        unknown->Release();
        return S_OK;
    }

    HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        std::lock_guard lock(mutex_);
        auto it = entries_.find(cookie);
        if (it == entries_.end()) return E_INVALIDARG;
        return it->second->QueryInterface(riid, ppv);
    }

private:
    std::mutex mutex_;
    std::map<DWORD, IUnknown*> entries_;
    DWORD nextCookie_ = 1;
};

} // namespace

IGlobalInterfaceTable* StdGlobalInterfaceTable()
{
    // Never torn down: instances that statics hold revoke their entries while
    // the process ends. The entries left are not released; their components'
    // code may be gone by then.
    static Immortal<StdTable> table;
    return &table.get();
}
