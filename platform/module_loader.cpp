#include "platform/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>
#include <link.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <vector>

#include "platform/immortal.h"
#include "platform/last_error.h"

namespace {

using EntryPoint = BOOL (*)(HINSTANCE, DWORD, LPVOID);

constexpr const char* kEntryPointName = "DllMain";

struct LoadedModule {
    void* handle;
    int references;
    std::string path;
    EntryPoint entry;  // null for a module without one
};

// A module that GetModuleHandleExA named without this loader having loaded
// it; its handle is its link map, which a module loaded here is found by
// before this list is looked at.
struct NamedModule {
    link_map* map;
    std::string path;
};

struct ModuleTable {
    // The loader lock: entry points run under it, so that a module is attached
    // once however many threads load it, and may load others from its entry.
    std::recursive_mutex mutex;
    std::vector<LoadedModule> modules;  // in load order
    std::vector<NamedModule> named;     // never removed: their handles stay valid
};

// Never torn down: modules may be freed by statics while the process ends.
ModuleTable& table()
{
    static Immortal<ModuleTable> t;
    return t.get();
}

HMODULE asModule(void* handle) { return reinterpret_cast<HMODULE>(handle); }

LoadedModule* find(ModuleTable& t, HMODULE module)
{
    for (LoadedModule& m : t.modules)
        if (asModule(m.handle) == module) return &m;
    return nullptr;
}

link_map* linkMapOf(void* handle)
{
    link_map* map = nullptr;
    return dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 ? map : nullptr;
}

// The executable's own link map has no name.
std::string executablePath()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof path)) return {};
    return std::string(path, static_cast<size_t>(n));
}

std::string pathOfMap(const link_map* map)
{
    if (!map || !map->l_name) return {};
    if (!*map->l_name) return executablePath();
    char full[PATH_MAX];
    return realpath(map->l_name, full) ? full : map->l_name;
}

std::string resolvedPath(void* handle)
{
    link_map* map = linkMapOf(handle);
    return map && map->l_name && *map->l_name ? pathOfMap(map) : std::string();
}

} // namespace

HMODULE LoadLibraryA(LPCSTR path)
{
    if (!path || !*path) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    ModuleTable& t = table();
    std::lock_guard lock(t.mutex);
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (LoadedModule* loaded = find(t, asModule(handle))) {
        ++loaded->references;  // dlopen counted this load too
        return asModule(handle);
    }
    auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, kEntryPointName));
    // Listed before the attach, so that the entry point may name its own handle.
    t.modules.push_back({handle, 1, resolvedPath(handle), entry});
    if (entry && !entry(asModule(handle), DLL_PROCESS_ATTACH, nullptr)) {
        // As the system does with a refused attach: detach, then unload.
        entry(asModule(handle), DLL_PROCESS_DETACH, nullptr);
        t.modules.pop_back();
        dlclose(handle);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return asModule(handle);
}

HMODULE LoadLibraryExA(LPCSTR path, HANDLE file, DWORD flags)
{
    if (file || (flags & ~LOAD_WITH_ALTERED_SEARCH_PATH) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return LoadLibraryA(path);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    ModuleTable& t = table();
    std::lock_guard lock(t.mutex);
    LoadedModule* loaded = find(t, module);
    if (!loaded) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* address = name ? dlsym(loaded->handle, name) : nullptr;
    // dlsym also searches what the module depends on; only its own exports count.
    Dl_info info{};
    link_map* owner = nullptr;
    if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) ||
        owner != linkMapOf(loaded->handle)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
}

BOOL FreeLibrary(HMODULE module)
{
    ModuleTable& t = table();
    std::lock_guard lock(t.mutex);
    LoadedModule* loaded = find(t, module);
    if (!loaded) return FailWithLastError(ERROR_MOD_NOT_FOUND);
    void* handle = loaded->handle;
    if (--loaded->references == 0) {
        if (loaded->entry) loaded->entry(module, DLL_PROCESS_DETACH, nullptr);
        std::erase_if(t.modules, [&](const LoadedModule& m) { return m.handle == handle; });
    }
    dlclose(handle);
    return TRUE;
}

BOOL DisableThreadLibraryCalls(HMODULE module)
{
    ModuleTable& t = table();
    std::lock_guard lock(t.mutex);
    return find(t, module) ? TRUE : FailWithLastError(ERROR_MOD_NOT_FOUND);
}

BOOL GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* module)
{
    constexpr DWORD kKnown = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!module) return FailWithLastError(ERROR_INVALID_PARAMETER);
    *module = nullptr;
    if (flags != kKnown) return FailWithLastError(ERROR_INVALID_PARAMETER);
    Dl_info info{};
    link_map* owner = nullptr;
    if (!name || !dladdr1(name, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) || !owner)
        return FailWithLastError(ERROR_MOD_NOT_FOUND);
    ModuleTable& t = table();
    std::lock_guard lock(t.mutex);
    for (const LoadedModule& m : t.modules) {
        if (linkMapOf(m.handle) == owner) {
            *module = asModule(m.handle);
            return TRUE;
        }
    }
    // Named afresh each time: a library unloaded since may have left its map
    // to another one.
    auto named = std::find_if(t.named.begin(), t.named.end(), [&](const NamedModule& m) { return m.map == owner; });
    if (named == t.named.end()) named = t.named.insert(t.named.end(), {owner, {}});
    named->path = pathOfMap(owner);
    *module = reinterpret_cast<HMODULE>(owner);
    return TRUE;
}

std::string LoadedModulePath(HMODULE module)
{
    ModuleTable& t = table();
    std::lock_guard lock(t.mutex);
    if (LoadedModule* loaded = find(t, module)) return loaded->path;
    for (const NamedModule& m : t.named)
        if (reinterpret_cast<HMODULE>(m.map) == module) return m.path;
    return {};
}
