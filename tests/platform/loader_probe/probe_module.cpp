// The loader's probe: a COM server library made like the driver, whose entry
// points report what the loader and the process services did for it.
#include <cstdlib>
#include <string>

#include "platform/com_class_table.h"
#include "platform/dll_entry_points.h"
#include "platform/last_error.h"
#include "platform/module_file_name.h"
#include "tests/platform/loader_probe/probe_ids.h"
#include "tests/platform/loader_probe/probe_lifetime.h"

BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        ProbeCount();
        char path[MAX_PATH] = {};
        GetModuleFileNameA(instance, path, sizeof path);
        ProbeReport(("attach " + std::string(path)).c_str());
        return std::getenv(kProbeRefuseAttach) ? FALSE : DisableThreadLibraryCalls(instance);
    }
    if (reason == DLL_PROCESS_DETACH) ProbeReport(reserved ? "detach with a reserved pointer" : "detach");
    return TRUE;
}

// S_OK when the counter that the attach raised is this library's own.
HRESULT DllCanUnloadNow() { return ProbeCounter() == 1 ? S_OK : S_FALSE; }

// The probe serves no class of its own: it creates what its copy of the COM
// runtime finds, so that the host sees which class table the library reaches.
HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
}

HRESULT DllRegisterServer()
{
    SetLastError(kProbeLastError);
    return S_OK;
}

HRESULT DllUnregisterServer() { return S_OK; }
