// CoCreateInstance: every module runs its own copy, whose built-in classes keep
// what they share in the process services library (the global interface
// table) or in files (the network device store), and whose registered classes
// come from the one class table of the process.
#include "platform/com_class_table.h"
#include "platform/com_ptr.h"
#include "platform/global_interface_table.h"
#include "platform/net_device_store.h"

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

} // namespace

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if ((context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) == 0) return REGDB_E_CLASSNOTREG;
    for (const BuiltInClass& builtIn : kBuiltInClasses) {
        if (*builtIn.clsid != clsid) continue;
        if (outer) return CLASS_E_NOAGGREGATION;
        return builtIn.create(riid, ppv);
    }
    ComPtr<IClassFactory> factory;
    if (FAILED(GetRegisteredClassFactory(clsid, reinterpret_cast<IClassFactory**>(factory.put()))))
        return REGDB_E_CLASSNOTREG;
    // Called outside the table's lock: the new object may create others.
    HRESULT hr = factory->CreateInstance(outer, riid, ppv);
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}
