#include "platform/module_loader.h"

#include <dlfcn.h>
#include <link.h>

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

struct ModuleTable {
    // The loader lock: entry points run under it, so that a module is attached
    // once however many threads load it, and may load others from its entry.
    std::recursive_mutex mutex;
    std::vector<LoadedModule> modules;  // in load order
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

std::string resolvedPath(void* handle)
{
    link_map* map = linkMapOf(handle);
    if (!map || !map->l_name || !*map->l_name) return {};
    char full[PATH_MAX];
    return realpath(map->l_name, full) ? full : map->l_name;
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

std::string LoadedModulePath(HMODULE module)
{
    ModuleTable& t = table();
    std::lock_guard lock(t.mutex);
    LoadedModule* loaded = find(t, module);
    return loaded ? loaded->path : std::string();
}
