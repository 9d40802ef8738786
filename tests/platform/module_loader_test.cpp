/*
 * Loads a small probe library through the module loader and compares what the probe writes to the
 * debug sink with the exact text expected. Other tests read the library's ELF symbol table, call
 * its entry points by name, and check which state the host shares with the library and which each
 * keeps for itself. The loader counts references for the whole process, so the tests here give
 * back the references they take; one left over would hide the next test's attach. The case that
 * needs a process to end runs in a child and reports through a log file.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com_class_table.h"
#include "platform/com_ptr.h"
#include "platform/debug_sink.h"
#include "platform/dll_entry_points.h"
#include "platform/last_error.h"
#include "platform/module_file_name.h"
#include "platform/net_device_store.h"
#include "platform/net_device_table.h"
#include "tests/platform/loader_probe/probe_ids.h"
#include "tests/platform/loader_probe/probe_lifetime.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_state_folder.h"

namespace {

// Resolves links and relative parts, so that the result compares equal to the paths the loader
// reports. realpath gives null on failure, which a std::string cannot be built from, hence the
// fallback to the path as configured.
std::string probePath()
{
    char full[PATH_MAX];
    return realpath(PROBE_MODULE_PATH, full) ? full : PROBE_MODULE_PATH;
}

// What the probe reports from its load to its unload.
std::string loadAndUnloadReports(const char* detach)
{
    // The static object's lines carry the bare file name, the attach line the resolved path.
    const std::string file = std::filesystem::path(PROBE_MODULE_PATH).filename().string();
    return "probe: static built in " + file + "\n" + "probe: attach " + probePath() + "\n" + "probe: " + detach + "\n" +
           "probe: static destroyed in " + file + "\n";
}

// The names that the file's dynamic symbol table defines as global or weak:
// what the library exports.
std::set<std::string> exportedSymbols(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves this empty, so the first size check fails and the result
    // is an empty set.
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Written as a subtraction because offset + size can wrap: in a file of 100 bytes, offset 10
    // and size 2^64 - 5 add up to 5 and would seem to fit. The first test keeps the subtraction
    // itself from going below zero.
    auto fits = [&](uint64_t offset, uint64_t size) { return offset <= file.size() && size <= file.size() - offset; };
    Elf64_Ehdr header{};
    if (!fits(0, sizeof header)) return {};
    std::memcpy(&header, file.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return {};
    // A header outside the file comes back zeroed. As a symbol section it then has type 0 and is
    // passed over; as a string section it has size 0, so that every symbol's name offset counts as
    // out of range.
    auto section = [&](size_t i) {
        Elf64_Shdr s{};
        if (fits(header.e_shoff + i * sizeof s, sizeof s))
            std::memcpy(&s, file.data() + header.e_shoff + i * sizeof s, sizeof s);
        return s;
    };
    std::set<std::string> names;
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM || !fits(symbols.sh_offset, symbols.sh_size)) continue;
        // For a dynamic symbol table, sh_link is the index of the section holding its names.
        const Elf64_Shdr strings = section(symbols.sh_link);
        if (!fits(strings.sh_offset, strings.sh_size)) return {};
        // The bound leaves out a partial entry at the end: with 24-byte entries a size of 50 gives
        // those at 0 and 24, since 48 + 24 is past 50.
        for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= symbols.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym{};
            // Copied out, not cast, as the offset comes from the file and need not be aligned for
            // the struct.
            std::memcpy(&sym, file.data() + symbols.sh_offset + at, sizeof sym);
            const unsigned bind = ELF64_ST_BIND(sym.st_info);
            // An undefined section index marks an import, not an export. The check on st_name must
            // come before the name is read: it keeps the pointer inside the string table and the
            // length limit below from wrapping.
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) || sym.st_name >= strings.sh_size)
                continue;
            const char* name = file.data() + strings.sh_offset + sym.st_name;
            // The limit stops a name without a terminator at the end of its string table.
            names.insert(std::string(name, strnlen(name, strings.sh_size - sym.st_name)));
        }
    }
    return names;
}

// `Function` is a plain function type such as HRESULT(). The cast checks nothing, so the caller
// must spell the signature exactly, and a name that is not exported gives a null pointer that must
// not be called.
template <typename Function>
Function* entry(HMODULE module, const char* name)
{
    return reinterpret_cast<Function*>(GetProcAddress(module, name));
}

TEST(ModuleLoader, AttachesOnceAfterTheStaticObjectsAndDetachesBeforeThem)
{
    // In place before the load, or the lines for the static object and the attach would be missed.
    DebugSinkCapture capture;
    HMODULE module = LoadLibraryA(PROBE_MODULE_PATH);
    ASSERT_TRUE(module);
    // The count is now two, so the FreeLibrary that follows leaves one and the module still
    // answers for its path.
    EXPECT_EQ(LoadLibraryA(PROBE_MODULE_PATH), module) << "a second load counts, without a second attach";
    EXPECT_TRUE(FreeLibrary(module));
    char path[MAX_PATH] = {};
    // The returned length leaves out the terminator, so it equals the length of the path.
    EXPECT_EQ(GetModuleFileNameA(module, path, sizeof path), probePath().size());
    EXPECT_EQ(path, probePath());
    EXPECT_TRUE(FreeLibrary(module));

    // Comparing the whole text checks number and order at once: a second attach, or a detach after
    // the static object's end, would make it differ.
    EXPECT_EQ(capture.text(), loadAndUnloadReports("detach"));
    // The handle is stale from here on, and each call has its own way to refuse it: FALSE, a null
    // pointer, or a length of 0.
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_FALSE(GetProcAddress(module, "DllMain"));
    EXPECT_EQ(GetModuleFileNameA(module, path, sizeof path), 0u);
}

TEST(ModuleLoader, ALibraryExportsOnlyItsEntryPoints)
{
    const std::set<std::string> documented = {"DllCanUnloadNow", "DllGetClassObject", "DllMain", "DllRegisterServer",
                                              "DllUnregisterServer"};
    // The sets must be equal, so an extra export fails just as a missing one does.
    EXPECT_EQ(exportedSymbols(PROBE_MODULE_PATH), documented);

    HMODULE module = LoadLibraryA(PROBE_MODULE_PATH);
    ASSERT_TRUE(module);
    for (const std::string& name : documented) EXPECT_TRUE(GetProcAddress(module, name.c_str())) << name;
    // Its own hidden code, and what it imports from the libraries it depends on.
    for (const char* name : {"_Z10ProbeCountv", "CoCreateInstance", "_Z16CoCreateInstanceRK4GUIDP8IUnknownjS1_PPv",
                             "malloc", ""}) {
        // Cleared before each lookup, so the error checked below comes from this name and not from
        // the one before. A bare dlsym on the handle would find malloc, because it also searches
        // the library's dependencies.
        SetLastError(0);
        EXPECT_FALSE(GetProcAddress(module, name)) << name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << name;
    }
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(ModuleLoader, AHostLinkingTheSameLibrariesKeepsItsOwnCopies)
{
    // This host exports every symbol it has, so an unhidden copy in the
    // library would bind to the host's.
    HMODULE module = LoadLibraryA(PROBE_MODULE_PATH);
    ASSERT_TRUE(module);
    // Called directly, this reads the host's copy of the counter; the entry point on the next line
    // answers from inside the library.
    EXPECT_EQ(ProbeCounter(), 0) << "the library's attach counted in the host's copy";
    EXPECT_EQ(entry<HRESULT()>(module, "DllCanUnloadNow")(), S_OK) << "the library's attach counted elsewhere";
    EXPECT_TRUE(FreeLibrary(module));
}

// Lives inside the factory on the test's stack, so the reference counts are constants and nothing
// deletes it. It must outlast any pointer handed out.
class HostThing final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = riid == IID_IUnknown ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
};

class HostFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = riid == IID_IUnknown || riid == IID_IClassFactory ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    // Ignores the outer object and hands out the one member each time, so a caller can recognise
    // it by address.
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) override { return thing.QueryInterface(riid, ppv); }
    HRESULT LockServer(BOOL) override { return S_OK; }
    HostThing thing;
};

// Takes three process-wide services in turn and changes each from one side of the library's
// boundary to observe it from the other.
TEST(ModuleLoader, TheHostAndTheLibraryShareTheProcessServices)
{
    ScopedStateFolder state;
    HMODULE module = LoadLibraryA(PROBE_MODULE_PATH);
    ASSERT_TRUE(module);
    auto getClassObject = entry<HRESULT(REFCLSID, REFIID, void**)>(module, "DllGetClassObject");

    // The class table: a class that the host registers is one the library creates.
    constexpr CLSID kHostClass = {0x5A1D2C3B, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
    HostFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kHostClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    void* object = nullptr;
    EXPECT_EQ(getClassObject(kHostClass, IID_IUnknown, &object), S_OK);
    // The same address shows that the library's call went through the host's own factory.
    EXPECT_EQ(object, &factory.thing);
    // Revoked while `factory` is still alive. The same lookup must then fail, which shows that the
    // library asks the shared table each time.
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(getClassObject(kHostClass, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);

    // The thread's last error.
    SetLastError(0);
    // The library sets the error and the host reads it, with the zero before it ruling out an
    // older value.
    EXPECT_EQ(entry<HRESULT()>(module, "DllRegisterServer")(), S_OK);
    EXPECT_EQ(GetLastError(), kProbeLastError);

    // The network device store's table, through the library's own built-in store.
    ASSERT_EQ(AddNetDevice({"{5A1D2C3B-1111-4222-8333-444455556666}", "", "10.1.2.3"}), NetDeviceTableStatus::Ok);
    ComPtr<INetDeviceStoreSource> source;
    ASSERT_EQ(getClassObject(CLSID_NetDeviceStoreComponent, IID_INetDeviceStoreSource, source.put()), S_OK);
    ComPtr<IUnknown> storeObject, deviceObject;
    ComPtr<INetDeviceStore> store;
    ComPtr<INetDevice> device;
    ASSERT_EQ(source->GetStore(reinterpret_cast<IUnknown**>(storeObject.put())), S_OK);
    ASSERT_EQ(storeObject->QueryInterface(IID_INetDeviceStore, store.put()), S_OK);
    // Lower case here and upper case in the table: the key is compared without regard to letter
    // case.
    UniqueBstr guid(SysAllocString(u"{5a1d2c3b-1111-4222-8333-444455556666}"));
    ASSERT_EQ(store->Find(nullptr, nullptr, nullptr, nullptr, guid.get(), nullptr, nullptr,
                          reinterpret_cast<IUnknown**>(deviceObject.put())),
              S_OK);
    ASSERT_EQ(deviceObject->QueryInterface(IID_INetDevice, device.put()), S_OK);
    BSTR address = nullptr;
    ASSERT_EQ(device->get_Address(&address), S_OK);
    // The caller owns the returned string; `owned` frees it at the end of the test, after the
    // comparison has read it.
    UniqueBstr owned(address);
    EXPECT_EQ(std::u16string(address), u"10.1.2.3");
    // These objects' code lies in the library, so they are released before it is unloaded. Left to
    // the destructors, the releases would run after FreeLibrary and call into unmapped memory.
    device.reset();
    deviceObject.reset();
    store.reset();
    storeObject.reset();
    source.reset();
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(ModuleLoader, ARefusedAttachUnloadsTheLibraryAgain)
{
    ::setenv(kProbeRefuseAttach, "1", 1);
    DebugSinkCapture capture;
    // The variable is set around this one load only; left in place it would be seen by later loads
    // in this process.
    EXPECT_FALSE(LoadLibraryA(PROBE_MODULE_PATH));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    ::unsetenv(kProbeRefuseAttach);
    // The caller got no handle to free, so the loader itself must undo the load, down to the
    // detach and the static object's destruction.
    EXPECT_EQ(capture.text(), loadAndUnloadReports("detach"));

    EXPECT_FALSE(LoadLibraryA("/nonexistent/libnothing.so"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_FALSE(LoadLibraryA(nullptr));
}

// Any address of this executable.
void InsideTheExecutable() {}

TEST(ModuleLoader, AModuleIsNamedByAnAddressInsideItHoweverItWasLoaded)
{
    // With the unchanged-refcount flag the lookup takes no reference, so no FreeLibrary belongs to
    // it.
    constexpr DWORD kFromAddress = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    auto pathOf = [&](const void* address) {
        HMODULE module = nullptr;
        // The two placeholders tell an address in no module from a module without a path, and
        // neither can equal a real path.
        if (!GetModuleHandleExA(kFromAddress, static_cast<LPCSTR>(address), &module)) return std::string("<none>");
        char path[PATH_MAX] = {};
        return GetModuleFileNameA(module, path, sizeof path) ? std::string(path) : std::string("<no path>");
    };
    char executable[PATH_MAX] = {};
    // readlink writes no terminator; the zeroed buffer and the byte held back supply it.
    ASSERT_GT(readlink("/proc/self/exe", executable, sizeof executable - 1), 0);
    EXPECT_EQ(pathOf(reinterpret_cast<const void*>(&InsideTheExecutable)), executable);

    // The system's plain dlopen, which no attach follows.
    void* plain = dlopen(PROBE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(plain);
    EXPECT_EQ(pathOf(dlsym(plain, "DllCanUnloadNow")), probePath());

    // Loaded by the loader too: the loader's own handle.
    DebugSinkCapture capture;
    HMODULE loaded = LoadLibraryA(PROBE_MODULE_PATH);
    ASSERT_TRUE(loaded);
    HMODULE named = nullptr;
    // dlopen maps a file once, so a symbol found through `plain` lies in the same image as
    // `loaded`. The handle returned must be the loader's, not one made for the address.
    ASSERT_TRUE(GetModuleHandleExA(kFromAddress, reinterpret_cast<LPCSTR>(dlsym(plain, "DllCanUnloadNow")), &named));
    EXPECT_EQ(named, loaded);
    EXPECT_TRUE(FreeLibrary(loaded));
    dlclose(plain);

    HMODULE none = nullptr;
    const int onTheStack = 0;
    EXPECT_FALSE(GetModuleHandleExA(kFromAddress, reinterpret_cast<LPCSTR>(&onTheStack), &none));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // The same stack address gave ERROR_MOD_NOT_FOUND above; without the second flag the request
    // itself is refused, before the address counts.
    EXPECT_FALSE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&onTheStack), &none))
        << "only without a reference";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(ModuleLoader, ALibraryStillLoadedAtExitIsNotDetached)
{
    ScopedStateFolder state;
    const std::string log = (state.path() / "probe.log").string();
    // Ending the process is what is tested, so it happens in a child. The log variable is set
    // there too and does not reach this process.
    ChildProcess child([&] {
        ::setenv("QVAIO_PROBE_LOG", log.c_str(), 1);
        if (!LoadLibraryA(PROBE_MODULE_PATH)) return 1;
        // exit runs the static destructors with the library still loaded and no FreeLibrary before
        // it, so a detach line would have to come from the loader.
        std::exit(0);
    });
    child.Wait();
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    // The log has no line for the building of the host's static object, because that ran at
    // program start, before the child named the log.
    const std::string library = std::filesystem::path(PROBE_MODULE_PATH).filename().string();
    const std::string host = std::filesystem::path(program_invocation_name).filename().string();
    // The host's own copy of the static object goes last, as it came first.
    EXPECT_EQ(text.str(), "probe: static built in " + library + "\n" + "probe: attach " + probePath() + "\n" +
                              "probe: static destroyed in " + library + "\n" + "probe: static destroyed in " + host +
                              "\n");
}

} // namespace
