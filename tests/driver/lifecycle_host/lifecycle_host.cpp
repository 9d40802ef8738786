// A host that takes the driver DLL through the steps of a module's life that
// a test process cannot take itself, since each ends the process: a console
// interrupt after the host freed the DLL (which stays loaded) and loaded it
// again, and a process exit with an object and a session still alive.
//
//   lifecycle_host released|forced|reloaded|own-handler|exit DRIVER
//
// released: load, create and release an object, free the DLL, check that it
//   stayed where it was and that a load again is the same module, and raise
//   the interrupt: the host's own handling runs (the runtime's default, exit
//   code 3).
// forced: the same with the object left alive when the DLL is freed, which
//   then still answers a call: the broker's handler runs, which ends the
//   process as the runtime's default does (exit code 3), never with a success.
// reloaded: as released, with an object created after the second load: the
//   broker's handler runs (exit code 3).
// own-handler: as reloaded, with a handler of the host's own set first,
//   which runs (exit code 42).
// exit: create an object and open a session, then end the process with
//   both alive (exit code 0).
// A failed step exits with code 1 and names the step on stderr.
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit.h"

namespace {

constexpr int kOwnHandlerExit = 42;

extern "C" void OwnHandler(int) { std::_Exit(kOwnHandlerExit); }

int Fail(const char* step)
{
    std::fprintf(stderr, "lifecycle_host: %s failed (error %lu)\n", step, GetLastError());
    return 1;
}

using DllGetClassObjectCall = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// A new scanner object of `module`, or null.
IScanner* CreateScanner(HMODULE module)
{
    const auto getClassObject =
        reinterpret_cast<DllGetClassObjectCall>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    IClassFactory* factory = nullptr;
    if (!getClassObject || FAILED(getClassObject(CLSID_scanner, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
        return nullptr;
    IScanner* scanner = nullptr;
    if (FAILED(factory->CreateInstance(nullptr, IID_IScanner, reinterpret_cast<void**>(&scanner)))) scanner = nullptr;
    factory->Release();
    return scanner;
}

// The module that holds `code`, or null when none does.
HMODULE ModuleHolding(const void* code)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(code), &module))
        return nullptr;
    return module;
}

// A session opened and closed: the object answers.
bool Answers(IScanner* scanner)
{
    wchar_t device[] = L"Usbscan8";
    DWORD session = 0;
    DWORD code = 0;
    return SUCCEEDED(scanner->OpenScannerSession(device, 1, &session, &code)) &&
           SUCCEEDED(scanner->CloseScannerSession(session, &code));
}

int ExitWithObjectAndSession(const char* driver)
{
    const HMODULE module = LoadLibraryA(driver);
    if (!module) return Fail("loading the driver");
    IScanner* scanner = CreateScanner(module);
    if (!scanner) return Fail("creating the scanner");
    wchar_t device[] = L"Usbscan9";
    DWORD session = 0;
    DWORD code = 0;
    if (FAILED(scanner->OpenScannerSession(device, 1, &session, &code))) return Fail("opening a session");
    return 0;
}

int InterruptAfterFree(const char* driver, bool releaseFirst, bool createAgain)
{
    HMODULE module = LoadLibraryA(driver);
    if (!module) return Fail("loading the driver");
    IScanner* scanner = CreateScanner(module);
    if (!scanner) return Fail("creating the scanner");
    if (releaseFirst) scanner->Release();
    const void* code = reinterpret_cast<const void*>(GetProcAddress(module, "DllGetClassObject"));
    if (!FreeLibrary(module)) return Fail("freeing the driver");
    if (ModuleHolding(code) != module) return Fail("keeping the driver where it was");
    if (!releaseFirst && !Answers(scanner)) return Fail("a call of the object that outlived the free");
    if (LoadLibraryA(driver) != module) return Fail("loading the same module again");
    if (createAgain && !CreateScanner(module)) return Fail("creating a scanner again");
    std::fflush(stdout);
    std::raise(SIGINT);
    return Fail("ending the process by the interrupt");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: lifecycle_host released|forced|reloaded|own-handler|exit DRIVER\n");
        return 2;
    }
    // Whatever the process writes reaches its reader, even from its very end.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return Fail("starting COM");
    const char* mode = argv[1];
    const char* driver = argv[2];
    if (std::strcmp(mode, "exit") == 0) return ExitWithObjectAndSession(driver);
    if (std::strcmp(mode, "released") == 0) return InterruptAfterFree(driver, true, false);
    if (std::strcmp(mode, "forced") == 0) return InterruptAfterFree(driver, false, false);
    if (std::strcmp(mode, "reloaded") == 0) return InterruptAfterFree(driver, true, true);
    if (std::strcmp(mode, "own-handler") == 0) {
        std::signal(SIGINT, OwnHandler);
        return InterruptAfterFree(driver, true, true);
    }
    std::fprintf(stderr, "lifecycle_host: unknown mode %s\n", mode);
    return 2;
}
