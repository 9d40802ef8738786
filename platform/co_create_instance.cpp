// CoCreateInstance, one copy per process in the process services library:
// the factories registered at run time, which stand in for any other class of
// theirs as the system's do, then the built-in classes (the global interface
// table, the network device store), then the in-process servers that the
// registry names. A server library is loaded once through the module
// loader and stays loaded, as the system keeps a server that still may have
// objects; the registry's path is outside input and is bounded like any text.
#include <climits>
#include <map>
#include <mutex>
#include <string>

#include "platform/com_class_table.h"
#include "platform/com_ptr.h"
#include "platform/global_interface_table.h"
#include "platform/guid.h"
#include "platform/immortal.h"
#include "platform/module_loader.h"
#include "platform/net_device_store.h"
#include "platform/registry.h"

namespace {

HRESULT createGlobalInterfaceTable(REFIID riid, void** ppv)
{
    return StdGlobalInterfaceTable()->QueryInterface(riid, ppv);
}

struct BuiltInClass {
    const CLSID* clsid;
    HRESULT (*create)(REFIID riid, void** ppv);  // none of them aggregates
};

const BuiltInClass kBuiltInClasses[] = {
    {&CLSID_StdGlobalInterfaceTable, createGlobalInterfaceTable},
    {&CLSID_NetDeviceStoreComponent, CreateNetDeviceStoreComponent},
};

using GetClassObject = HRESULT (*)(REFCLSID clsid, REFIID riid, void** ppv);

// The server libraries loaded for their classes, by path.
struct LoadedServers {
    std::mutex mutex;
    std::map<std::string, HMODULE> modules;
};

// Never torn down: the servers stay loaded while the process ends.
LoadedServers& servers()
{
    static Immortal<LoadedServers> s;
    return s.get();
}

// The path of the registered in-process server of `clsid`; empty when the
// class has none, or its value is not a text that ends within a path's room.
std::string inprocServerPath(REFCLSID clsid)
{
    const std::string key = "CLSID\\" + GuidToString(clsid) + "\\InprocServer32";
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return {};
    char path[PATH_MAX + 1] = {};
    DWORD size = PATH_MAX;
    DWORD type = 0;
    const LSTATUS rc = RegQueryValueExA(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(opened);
    if (rc != ERROR_SUCCESS || type != REG_SZ || strnlen(path, size) >= PATH_MAX) return {};
    return path;
}

// The server library at `path`, loaded at its first use.
HMODULE loadServer(const std::string& path)
{
    LoadedServers& s = servers();
    {
        std::lock_guard lock(s.mutex);
        if (auto found = s.modules.find(path); found != s.modules.end()) return found->second;
    }
    // Loaded outside the lock: the library's attach may create objects itself.
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) return nullptr;
    std::lock_guard lock(s.mutex);
    auto [entry, added] = s.modules.emplace(path, module);
    if (!added) FreeLibrary(module);  // another thread loaded it meanwhile
    return entry->second;
}

HRESULT createFromServer(REFCLSID clsid, IUnknown* outer, REFIID riid, void** ppv)
{
    const std::string path = inprocServerPath(clsid);
    if (path.empty()) return REGDB_E_CLASSNOTREG;
    HMODULE module = loadServer(path);
    if (!module) return CO_E_DLLNOTFOUND;
    auto get = reinterpret_cast<GetClassObject>(GetProcAddress(module, "DllGetClassObject"));
    if (!get) return CO_E_ERRORINDLL;
    ComPtr<IClassFactory> factory;
    const HRESULT hr = get(clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.put()));
    if (FAILED(hr)) return hr;
    if (!factory) return E_NOINTERFACE;
    return factory->CreateInstance(outer, riid, ppv);
}

} // namespace

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if ((context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) == 0) return REGDB_E_CLASSNOTREG;
    HRESULT hr = REGDB_E_CLASSNOTREG;
    ComPtr<IClassFactory> factory;
    const BuiltInClass* builtIn = nullptr;
    for (const BuiltInClass& c : kBuiltInClasses)
        if (*c.clsid == clsid) builtIn = &c;
    if (SUCCEEDED(GetRegisteredClassFactory(clsid, reinterpret_cast<IClassFactory**>(factory.put())))) {
        // Called outside the table's lock: the new object may create others.
        hr = factory->CreateInstance(outer, riid, ppv);
    } else if (builtIn) {
        hr = outer ? CLASS_E_NOAGGREGATION : builtIn->create(riid, ppv);
    } else if (context & CLSCTX_INPROC_SERVER) {
        hr = createFromServer(clsid, outer, riid, ppv);
    }
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}
