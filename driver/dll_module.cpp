// The library's entry points: the module's attach and detach, the class
// factory, the unload question and the registration. The entry point runs
// under the system's loader lock, where no socket call, no other thread's
// lock and no COM call is safe. So it ends nothing that needs them: the
// broker and its connections end with the release that takes the module's
// count to 0 (an open session counts), on the host's thread (com_module.h),
// and the detach of an unload only takes away what would outlive the code.
// At process exit the detach returns at once: the other threads are gone
// with their locks held, and the system ends the connections with the
// process. Registration asks the loader for the library's own path by an
// address inside it, so that it names this library however it was loaded
// and whatever handle an attach was given.
//
// On Windows the library pins itself at its first attach and stays loaded
// for the life of the process, whatever the host frees. It carries the
// compiler's thread runtime inside it, so that it imports only the system's
// DLLs; that runtime leaves handles and a thread-local slot behind each time
// its module goes (platform/module_pin_windows.h), and a host that loads the
// driver for each scan would run out of them. A later load is the same
// module, and the detach comes only at process exit; the Linux module loader
// still unloads the library.
#include "driver/com_module.h"
#include "driver/module_path.h"
#include "driver/registration.h"
#include "driver/scanner_class_factory.h"
#include "platform/dll_entry_points.h"
#include "toolkit_ids.h"

#ifdef _WIN32
#include "platform/module_pin_windows.h"
#endif

namespace {

// An address inside this library, and in no other module.
const char kInsideThisLibrary = 0;

}  // namespace

BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
#ifdef _WIN32
        PinModule(instance);
#endif
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        DetachModule();
    }
    return TRUE;
}

// Pinned on Windows, the library never goes, and the answer only tells the
// COM runtime when it may give back its own load of it; where the module
// loader unloads it (the Linux build), the answer is what keeps the code in
// place under live objects, locks, sessions and a release still running.
HRESULT DllCanUnloadNow() { return ModuleCanUnload() ? S_OK : S_FALSE; }

HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (clsid != CLSID_scanner) return CLASS_E_CLASSNOTAVAILABLE;
    return ScannerClassFactory()->QueryInterface(riid, ppv);
}

HRESULT DllRegisterServer()
{
    const std::filesystem::path path = ModulePathOf(&kInsideThisLibrary);
    if (path.empty()) return E_UNEXPECTED;
    return RegisterScannerServer(path);
}

HRESULT DllUnregisterServer() { return UnregisterScannerServer(); }
