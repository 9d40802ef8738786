// A host that takes the driver DLL through the steps of a module's life that
// a test process cannot take itself, since each ends the process: a console
// interrupt after the DLL was unloaded and loaded again at another address,
// and a process exit with an object and a session still alive.
//
//   lifecycle_host unloaded|forced|reloaded|own-handler|exit DRIVER
//
// unloaded: load, create and release an object, free the DLL, reserve the
//   address it had, load it again and raise the interrupt: the host's own
//   handling runs (the runtime's default, exit code 3).
// forced: the same, with the object left alive when the DLL is freed.
// reloaded: the same, with an object created after the second load: the
//   broker's handler runs, which ends the process as the runtime's default
//   does (exit code 3), never with a success.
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
#include <string>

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

SIZE_T ImageSize(HMODULE module)
{
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew)->OptionalHeader.SizeOfImage;
}

// As the COM runtime loads a server: its folder, which the path names with
// the system's separators, searched for what it imports.
HMODULE LoadDriver(const char* driver)
{
    std::string path(driver);
    for (char& c : path)
        if (c == '/') c = '\\';
    return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

int ExitWithObjectAndSession(const char* driver)
{
    const HMODULE module = LoadDriver(driver);
    if (!module) return Fail("loading the driver");
    IScanner* scanner = CreateScanner(module);
    if (!scanner) return Fail("creating the scanner");
    wchar_t device[] = L"Usbscan9";
    DWORD session = 0;
    DWORD code = 0;
    if (FAILED(scanner->OpenScannerSession(device, 1, &session, &code))) return Fail("opening a session");
    return 0;
}

int InterruptAfterReload(const char* driver, bool releaseFirst, bool createAgain)
{
    HMODULE module = LoadDriver(driver);
    if (!module) return Fail("loading the driver");
    IScanner* scanner = CreateScanner(module);
    if (!scanner) return Fail("creating the scanner");
    if (releaseFirst) scanner->Release();
    void* const oldBase = module;
    const SIZE_T size = ImageSize(module);
    if (!FreeLibrary(module)) return Fail("freeing the driver");
    // The old address now answers every call with a fault, and the next
    // load must go elsewhere.
    if (!VirtualAlloc(oldBase, size, MEM_RESERVE, PAGE_NOACCESS)) return Fail("reserving the old address");
    module = LoadDriver(driver);
    if (!module) return Fail("loading the driver again");
    if (module == oldBase) return Fail("loading the driver at another address");
    if (createAgain && !CreateScanner(module)) return Fail("creating a scanner again");
    std::fflush(stdout);
    std::raise(SIGINT);
    return Fail("ending the process by the interrupt");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: lifecycle_host unloaded|forced|reloaded|own-handler|exit DRIVER\n");
        return 2;
    }
    // Whatever the process writes reaches its reader, even from its very end.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return Fail("starting COM");
    const char* mode = argv[1];
    const char* driver = argv[2];
    if (std::strcmp(mode, "exit") == 0) return ExitWithObjectAndSession(driver);
    if (std::strcmp(mode, "unloaded") == 0) return InterruptAfterReload(driver, true, false);
    if (std::strcmp(mode, "forced") == 0) return InterruptAfterReload(driver, false, false);
    if (std::strcmp(mode, "reloaded") == 0) return InterruptAfterReload(driver, true, true);
    if (std::strcmp(mode, "own-handler") == 0) {
        std::signal(SIGINT, OwnHandler);
        return InterruptAfterReload(driver, true, true);
    }
    std::fprintf(stderr, "lifecycle_host: unknown mode %s\n", mode);
    return 2;
}
