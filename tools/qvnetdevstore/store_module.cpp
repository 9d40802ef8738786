// The network device store as an in-process COM server of its own, which the
// driver reaches through the system's CoCreateInstance on Windows: the store
// component of net_device_store.h served by the four entry points of a COM
// server library, and registered under its class's key as any in-process
// server is. It pins itself at its first attach, as the driver does
// (platform/module_pin_windows.h says why).
#include <windows.h>
#include <objbase.h>
#include <olectl.h>

#include <atomic>
#include <string>

#include "platform/guid.h"
#include "platform/module_pin_windows.h"
#include "platform/net_device_store.h"

namespace {

// What hosts asked for with IClassFactory::LockServer.
std::atomic<LONG> g_serverLocks{0};

// The one class factory, which lives as long as the library does: its
// references are not counted, as the objects it makes are.
class StoreClassFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = riid == IID_IUnknown || riid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        return outer ? CLASS_E_NOAGGREGATION : CreateNetDeviceStoreComponent(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        lock ? g_serverLocks.fetch_add(1) : g_serverLocks.fetch_sub(1);
        return S_OK;
    }
};

StoreClassFactory g_factory;

// The class's key below HKEY_CLASSES_ROOT.
std::wstring ClassKey()
{
    const std::string guid = GuidToString(CLSID_NetDeviceStoreComponent);
    return L"CLSID\\" + std::wstring(guid.begin(), guid.end());
}

HRESULT SetText(const std::wstring& key, const wchar_t* name, const std::wstring& text)
{
    const LSTATUS rc = RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), name, REG_SZ, text.c_str(),
                                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    return HRESULT_FROM_WIN32(rc);
}

// This library's full path, in whatever letters the folder is named; empty
// when it does not fit a path's room, which is what the COM runtime reads.
std::wstring ModulePath()
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&g_factory), &self))
        return {};
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        PinModule(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

// The library never goes, being pinned: the answer only tells the COM runtime
// when it may give back its own load of it.
STDAPI DllCanUnloadNow()
{
    return NetDeviceStoreLiveObjects() == 0 && g_serverLocks.load() == 0 ? S_OK : S_FALSE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (clsid != CLSID_NetDeviceStoreComponent) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

STDAPI DllRegisterServer()
{
    const std::wstring path = ModulePath();
    if (path.empty()) return SELFREG_E_CLASS;
    const std::wstring server = ClassKey() + L"\\InprocServer32";
    HRESULT hr = SetText(ClassKey(), nullptr, L"Network device store");
    if (SUCCEEDED(hr)) hr = SetText(server, nullptr, path);
    if (SUCCEEDED(hr)) hr = SetText(server, L"ThreadingModel", L"Both");
    return hr;
}

STDAPI DllUnregisterServer()
{
    const LSTATUS rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey().c_str());
    return rc == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(rc);
}
