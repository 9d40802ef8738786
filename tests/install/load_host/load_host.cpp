// A host that loads one of the shipped DLLs the way a host or an installer
// may: by its full path through one of the system's loader calls, or through
// the COM runtime once the class is registered. It makes an object of the
// DLL's class, has it answer a call and checks that the file it was given
// serves it; with --first it loads another DLL before anything else, as a
// host that already loaded another program's thread runtime, and checks at
// the end that only it holds that DLL.
//
//   load_host [--first DLL] plain|altered|default-dirs|com driver|store PATH
//
// plain: LoadLibraryW; altered: LoadLibraryExW with
// LOAD_WITH_ALTERED_SEARCH_PATH; default-dirs: LoadLibraryExW with
// LOAD_LIBRARY_SEARCH_DEFAULT_DIRS; com: CoCreateInstance of the class, which
// must be registered from PATH. Exit code 0 when every step passed; 1 with
// the step named on stderr when one failed; 2 for a wrong command line.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/net_device_store.h"
#include "toolkit.h"

namespace {

int Fail(const char* step, DWORD error = GetLastError())
{
    std::fprintf(stderr, "load_host: %s failed (error %lu)\n", step, error);
    return 1;
}

int FailWith(const char* step, HRESULT hr)
{
    std::fprintf(stderr, "load_host: %s failed (0x%08lX)\n", step, static_cast<unsigned long>(hr));
    return 1;
}

// Releases what it holds as it goes.
template <typename Interface>
struct Held {
    Interface* p = nullptr;
    ~Held()
    {
        if (p) p->Release();
    }
    void** put() { return reinterpret_cast<void**>(&p); }
};

struct Class {
    const wchar_t* name;
    CLSID clsid;
};
const Class kClasses[] = {{L"driver", CLSID_scanner}, {L"store", CLSID_NetDeviceStoreComponent}};

// The call that each class answers: a session opened and closed, the store
// handed out.
HRESULT Call(const Class& c, IUnknown* object)
{
    if (c.clsid == CLSID_scanner) {
        Held<IScanner> scanner;
        HRESULT hr = object->QueryInterface(IID_IScanner, scanner.put());
        if (FAILED(hr)) return hr;
        wchar_t device[] = L"Usbscan7";
        DWORD session = 0;
        DWORD code = 0;
        hr = scanner.p->OpenScannerSession(device, 1, &session, &code);
        return SUCCEEDED(hr) ? scanner.p->CloseScannerSession(session, &code) : hr;
    }
    Held<INetDeviceStoreSource> source;
    HRESULT hr = object->QueryInterface(IID_INetDeviceStoreSource, source.put());
    if (FAILED(hr)) return hr;
    Held<IUnknown> store;
    return source.p->GetStore(&store.p);
}

// The file of the module that holds the object's code, as the loader names it.
std::wstring ServingFile(IUnknown* object)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            *reinterpret_cast<LPCWSTR*>(object), &module))
        return {};
    std::wstring file(32768, L'\0');
    file.resize(GetModuleFileNameW(module, file.data(), static_cast<DWORD>(file.size())));
    return file;
}

// `path` with the system's separators.
std::wstring SystemForm(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

using DllGetClassObjectCall = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowCall = HRESULT(STDAPICALLTYPE*)();

template <typename Call>
Call Export(HMODULE module, const char* name)
{
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

int MakeAndCall(const Class& c, IUnknown* object, const std::wstring& path)
{
    if (_wcsicmp(ServingFile(object).c_str(), SystemForm(path).c_str()) != 0) return Fail("serving from the file given", 0);
    const HRESULT hr = Call(c, object);
    return SUCCEEDED(hr) ? 0 : FailWith("the object's call", hr);
}

int ThroughCom(const Class& c, const std::wstring& path)
{
    Held<IUnknown> object;
    const HRESULT hr = CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put());
    return SUCCEEDED(hr) ? MakeAndCall(c, object.p, path) : FailWith("CoCreateInstance", hr);
}

int ThroughLoader(const Class& c, const std::wstring& form, const std::wstring& path)
{
    HMODULE module = nullptr;
    if (form == L"plain")
        module = LoadLibraryW(path.c_str());
    else if (form == L"altered")
        module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    else
        module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module) return Fail("loading the DLL");
    const auto getClassObject = Export<DllGetClassObjectCall>(module, "DllGetClassObject");
    const auto canUnloadNow = Export<DllCanUnloadNowCall>(module, "DllCanUnloadNow");
    if (!getClassObject || !canUnloadNow) return Fail("finding the entry points");
    int result = 0;
    {
        Held<IClassFactory> factory;
        Held<IUnknown> object;
        HRESULT hr = getClassObject(c.clsid, IID_IClassFactory, factory.put());
        if (SUCCEEDED(hr)) hr = factory.p->CreateInstance(nullptr, IID_IUnknown, object.put());
        if (FAILED(hr)) return FailWith("creating the object", hr);
        result = MakeAndCall(c, object.p, path);
    }
    if (result != 0) return result;
    if (canUnloadNow() != S_OK) return Fail("DllCanUnloadNow with nothing left", 0);
    return FreeLibrary(module) ? 0 : Fail("freeing the DLL");
}

}  // namespace

int main()
{
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return Fail("reading the command line");
    int next = 1;
    const wchar_t* first = nullptr;
    if (count > 2 && std::wcscmp(argv[1], L"--first") == 0) {
        first = argv[2];
        next = 3;
    }
    const Class* c = nullptr;
    if (count == next + 3)
        for (const Class& known : kClasses)
            if (std::wcscmp(argv[next + 1], known.name) == 0) c = &known;
    const std::wstring form = count == next + 3 ? argv[next] : L"";
    if (!c || (form != L"plain" && form != L"altered" && form != L"default-dirs" && form != L"com")) {
        std::fprintf(stderr, "usage: load_host [--first DLL] plain|altered|default-dirs|com driver|store PATH\n");
        return 2;
    }
    const std::wstring path = argv[next + 2];

    HMODULE foreign = nullptr;
    if (first && !(foreign = LoadLibraryW(first))) return Fail("loading the DLL to load first");
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return Fail("starting COM");
    const int result = form == L"com" ? ThroughCom(*c, path) : ThroughLoader(*c, form, path);
    CoUninitialize();
    if (result != 0 || !foreign) return result;
    // Nothing of the DLL's bound itself to what the host loaded first.
    wchar_t name[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(foreign, name, MAX_PATH);
    const wchar_t* base = std::wcsrchr(name, L'\\');
    if (length == 0 || !FreeLibrary(foreign)) return Fail("freeing the DLL loaded first");
    return GetModuleHandleW(base ? base + 1 : name) ? Fail("the DLL loaded first held by another", 0) : 0;
}
