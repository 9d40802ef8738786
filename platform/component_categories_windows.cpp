#include "platform/component_categories.h"

#include <string>

#include "platform/com_ptr.h"

namespace {

// COM for the calling thread while a registration runs, joined as the thread
// already has it; a host such as the system's registration tool has
// initialised it, a plain caller may not have.
class ComForThisThread {
public:
    ComForThisThread() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComForThisThread()
    {
        if (initialised_) CoUninitialize();
    }
    ComForThisThread(const ComForThisThread&) = delete;
    ComForThisThread& operator=(const ComForThisThread&) = delete;

private:
    bool initialised_;
};

HRESULT categoryManager(ComPtr<ICatRegister>& manager)
{
    return CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                            manager.put());
}

// The system's manager refuses a class that has no categories key at all;
// there is nothing of it to remove then.
bool HasCategories(REFCLSID clsid)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ClassImplCategoriesKey(clsid).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The manager's calls take the list as writable; they never write it.
CATID* asList(const CATID* categories) { return const_cast<CATID*>(categories); }

} // namespace

HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* categories)
{
    if (count && !categories) return E_INVALIDARG;
    ComForThisThread com;
    ComPtr<ICatRegister> manager;
    const HRESULT hr = categoryManager(manager);
    if (FAILED(hr)) return hr;
    return manager->RegisterClassImplCategories(clsid, count, asList(categories));
}

HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* categories)
{
    if (count && !categories) return E_INVALIDARG;
    if (!HasCategories(clsid)) return S_OK;
    ComForThisThread com;
    ComPtr<ICatRegister> manager;
    const HRESULT hr = categoryManager(manager);
    if (FAILED(hr)) return hr;
    return manager->UnRegisterClassImplCategories(clsid, count, asList(categories));
}
