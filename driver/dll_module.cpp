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
// On Windows the thread runtime that the compiler's C++ library is built on
// is the one DLL of the compiler's that the library does not carry inside
// it, and it is kept loaded for the process's life. The runtime makes
// records that it never frees when it goes, and offers no call that would:
// one for each thread that runs a once-call's work or keeps a thread-local
// value (as the first use of a function-local static, a thread-local or a
// thrown exception does, so no code of ours can keep from making it), with a
// handle of the thread and an event; the two semaphores of the lock over its
// thread-local keys; and a slot of the system's thread-local storage. Linked
// into the library, a fresh copy of the runtime would come with every load
// and leave all of that behind at every unload, and a host that loads the
// driver for each scan would run out of handles and at last of slots. Loaded
// once and pinned, the runtime makes them once, and frees a thread's own
// when the thread ends. It ships beside the library, where the COM runtime
// finds it; a host that loads the library by its path itself lets the
// loader search the library's folder as COM does, or has the runtime on its
// path.
#include "driver/com_module.h"
#include "driver/module_path.h"
#include "driver/registration.h"
#include "driver/scanner_class_factory.h"
#include "platform/dll_entry_points.h"
#include "toolkit_ids.h"

namespace {

// An address inside this library, and in no other module.
const char kInsideThisLibrary = 0;

#ifdef _WIN32
// The thread runtime that the library imports, as the loader names it.
constexpr wchar_t kThreadRuntime[] = L"libwinpthread-1.dll";

// Pinning is the loader's own work, safe under its lock; the runtime is
// loaded already, as an import of this library.
void KeepThreadRuntimeLoaded()
{
    HMODULE runtime = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, kThreadRuntime, &runtime);
}
#endif

}  // namespace

BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
#ifdef _WIN32
        KeepThreadRuntimeLoaded();
#endif
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        DetachModule();
    }
    return TRUE;
}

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
