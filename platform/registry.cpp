#include "platform/registry.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/immortal.h"
#include "platform/locked_folder.h"
#include "platform/registry_edit.h"
#include "platform/registry_root_cache.h"
#include "platform/registry_store.h"
#include "platform/state_folder.h"

namespace {

struct RootInfo {
    HKEY handle;
    const char* name;
    std::string_view file;  // in the registry folder
};

constexpr std::string_view kRootFiles[] = {"HKEY_CLASSES_ROOT.reg", "HKEY_CURRENT_USER.reg", "HKEY_LOCAL_MACHINE.reg"};

const RootInfo kRoots[] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", kRootFiles[0]},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", kRootFiles[1]},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", kRootFiles[2]},
};

struct OpenKey {
    const RootInfo* root;
    std::vector<std::string> path;
    REGSAM access;
};

struct OpenKeys {
    std::mutex mutex;
    std::map<HKEY, std::unique_ptr<OpenKey>> byHandle;
};

// Never torn down: statics may close their keys while the process ends.
OpenKeys& openKeys()
{
    static Immortal<OpenKeys> keys;
    return keys.get();
}

// A copy of what the handle names, so that no lock is held across file work.
std::optional<OpenKey> resolve(HKEY key)
{
    for (const RootInfo& root : kRoots)
        if (root.handle == key) return OpenKey{&root, {}, KEY_ALL_ACCESS};
    OpenKeys& keys = openKeys();
    std::lock_guard lock(keys.mutex);
    auto it = keys.byHandle.find(key);
    if (it == keys.byHandle.end()) return std::nullopt;
    return *it->second;
}

HKEY newHandle(OpenKey key)
{
    auto owned = std::make_unique<OpenKey>(std::move(key));
    HKEY handle = reinterpret_cast<HKEY>(owned.get());
    OpenKeys& keys = openKeys();
    std::lock_guard lock(keys.mutex);
    keys.byHandle.emplace(handle, std::move(owned));
    return handle;
}

std::filesystem::path registryFolder() { return StateFolder() / "registry"; }

std::filesystem::path rootFile(const std::filesystem::path& folder, const RootInfo& root) { return folder / root.file; }

// The registry folder under its file lock, which only writers take: each
// reads the file again under it and replaces it whole, one writer at a time.
// nullopt with *rc telling why. A lock file that cannot serve is not this
// user's to use, unlike one held too long.
std::optional<LockedFolder> lockRegistry(LSTATUS* rc)
{
    FileLockFailure why = FileLockFailure::TimedOut;
    std::optional<LockedFolder> folder =
        LockedFolder::Lock(registryFolder(), kRootFiles, true, kRegistryLockTimeoutMs, &why);
    if (!folder) *rc = why == FileLockFailure::Unusable ? ERROR_ACCESS_DENIED : ERROR_TIMEOUT;
    return folder;
}

// Each root's tree as this process last read it. Never torn down, as the
// open keys are not.
RegistryRootCache& cacheOf(const RootInfo& root)
{
    static Immortal<RegistryRootCache> caches[std::size(kRoots)];
    return caches[&root - kRoots].get();
}

// Runs `op` on the root's tree as its file holds it now (read again only when
// the file changed since this process read it); a writer (`writes`) holds the
// file lock, and the tree is written back only when `op` changed it. A write
// that may well change nothing (a key opened that exists, a value set to what
// it holds) looks first as a reader does: the file it sees is one state the
// root had, so finding the change already made there is the write done, with
// no lock taken and no file written.
template <typename Op>
LSTATUS withRoot(const RootInfo& root, bool writes, Op op)
{
    LSTATUS rc = ERROR_SUCCESS;
    const std::optional<LockedFolder> locked = writes ? lockRegistry(&rc) : std::nullopt;
    if (writes && !locked) return rc;
    const std::filesystem::path folder = registryFolder();
    const std::filesystem::path file = rootFile(folder, root);
    RegistryRootCache& cache = cacheOf(root);
    std::lock_guard hold(cache.mutex());
    RegistryNode* tree = cache.Current(folder, file, root.name, &rc);
    if (!tree) return rc;
    bool changed = false;
    rc = op(*tree, changed);
    if (!changed) return rc;
    if (!SaveRegistryRoot(*tree, file)) {
        cache.Forget();
        return ERROR_WRITE_FAULT;
    }
    cache.Written(file);
    return rc;
}

// The key that an open handle names inside a freshly read tree.
template <typename Op>
LSTATUS withKey(HKEY key, REGSAM needs, bool writes, Op op)
{
    std::optional<OpenKey> open = resolve(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if ((open->access & needs) != needs) return ERROR_ACCESS_DENIED;
    return withRoot(*open->root, writes, [&](RegistryNode& tree, bool& changed) -> LSTATUS {
        RegistryNode* node = FindRegistryKey(tree, open->path);
        if (!node) return ERROR_KEY_DELETED;
        return op(*open, *node, changed);
    });
}

// Control characters have no place in the registry's text files: a name
// holding one could not be read back, and the whole root would be lost.
bool printableName(std::string_view name)
{
    return std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool validPath(const std::vector<std::string>& path, size_t depthAbove)
{
    if (depthAbove + path.size() > kMaxRegistryKeyDepth) return false;
    for (const std::string& name : path)
        if (name.size() > kMaxRegistryKeyNameLength || !printableName(name)) return false;
    return true;
}

std::string_view valueNameOf(LPCSTR name) { return name ? name : ""; }

LSTATUS copyData(const RegistryValue& v, LPDWORD type, BYTE* data, LPDWORD dataSize)
{
    if (type) *type = v.type;
    const DWORD size = static_cast<DWORD>(v.data.size());
    if (!dataSize) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    if (data && *dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    if (data && size) std::memcpy(data, v.data.data(), size);
    *dataSize = size;
    return ERROR_SUCCESS;
}

// A name into a caller's buffer of *length characters with its NUL.
LSTATUS copyName(std::string_view name, LPSTR buffer, LPDWORD length)
{
    if (!buffer || !length) return ERROR_INVALID_PARAMETER;
    if (*length < name.size() + 1) return ERROR_MORE_DATA;
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    *length = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

LSTATUS openOrCreate(HKEY key, LPCSTR subKey, REGSAM access, PHKEY result, LPDWORD disposition, bool create)
{
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::optional<OpenKey> parent = resolve(key);
    if (!parent) return ERROR_INVALID_HANDLE;
    std::vector<std::string> below = SplitRegistryPath(subKey ? subKey : "");
    if (!validPath(below, parent->path.size())) return ERROR_INVALID_PARAMETER;
    // Keys that all exist are opened as a reader opens them; only a missing
    // one makes this a writer's walk.
    bool creating = false, createdAny = false;
    const auto walk = [&](RegistryNode& tree, bool& changed) -> LSTATUS {
        RegistryNode* at = FindRegistryKey(tree, parent->path);
        if (!at) return ERROR_KEY_DELETED;
        for (const std::string& name : below) {
            if (creating) {
                bool created = false;
                at = &at->ChildOrNew(name, &created);
                createdAny = createdAny || created;
            } else if (!(at = at->Child(name))) {
                return ERROR_FILE_NOT_FOUND;
            }
        }
        changed = createdAny;
        return ERROR_SUCCESS;
    };
    LSTATUS rc = withRoot(*parent->root, false, walk);
    if (rc != ERROR_SUCCESS && create) {
        creating = true;
        rc = withRoot(*parent->root, true, walk);
    }
    if (rc != ERROR_SUCCESS) return rc;
    std::vector<std::string> path = parent->path;
    path.insert(path.end(), below.begin(), below.end());
    *result = newHandle(OpenKey{parent->root, std::move(path), access});
    if (disposition) *disposition = createdAny ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

} // namespace

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result)
{
    return openOrCreate(key, subKey, access, result, nullptr, false);
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, void*, PHKEY result,
                        LPDWORD disposition)
{
    return openOrCreate(key, subKey, access, result, disposition, true);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, BYTE* data, LPDWORD dataSize)
{
    return withKey(key, KEY_QUERY_VALUE, false, [&](const OpenKey&, RegistryNode& node, bool&) -> LSTATUS {
        const std::optional<RegistryValue> v = node.Value(valueNameOf(valueName));
        return v ? copyData(*v, type, data, dataSize) : ERROR_FILE_NOT_FOUND;
    });
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    const std::string_view name = valueNameOf(valueName);
    if (name.size() > kMaxRegistryValueNameLength || !printableName(name) || dataSize > kMaxRegistryValueBytes ||
        (dataSize && !data))
        return ERROR_INVALID_PARAMETER;
    const auto holds = [&](const RegistryNode& node) {
        const std::optional<RegistryValue> old = node.Value(name);
        return old && old->type == type && old->data.size() == dataSize &&
               (dataSize == 0 || std::memcmp(old->data.data(), data, dataSize) == 0);
    };
    bool held = false;
    const LSTATUS seen = withKey(key, KEY_SET_VALUE, false, [&](const OpenKey&, RegistryNode& node, bool&) -> LSTATUS {
        held = holds(node);
        return ERROR_SUCCESS;
    });
    if (seen == ERROR_SUCCESS && held) return ERROR_SUCCESS;
    return withKey(key, KEY_SET_VALUE, true, [&](const OpenKey&, RegistryNode& node, bool& changed) -> LSTATUS {
        // Another writer may have set these very bytes since the look above.
        if (holds(node)) return ERROR_SUCCESS;
        node.SetValue(name, type, std::span<const BYTE>(data, dataSize));
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD, LPSTR, LPDWORD, void*)
{
    return withKey(key, KEY_ENUMERATE_SUB_KEYS, false, [&](const OpenKey&, RegistryNode& node, bool&) -> LSTATUS {
        std::vector<const RegistryNode*> children = node.Children();
        if (index >= children.size()) return ERROR_NO_MORE_ITEMS;
        return copyName(children[index]->name(), name, nameLength);
    });
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameLength, LPDWORD, LPDWORD type,
                      BYTE* data, LPDWORD dataSize)
{
    return withKey(key, KEY_QUERY_VALUE, false, [&](const OpenKey&, RegistryNode& node, bool&) -> LSTATUS {
        const std::vector<RegistryValue> values = node.Values();
        if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
        LSTATUS rc = copyName(values[index].name, valueName, valueNameLength);
        return rc != ERROR_SUCCESS ? rc : copyData(values[index], type, data, dataSize);
    });
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    return withKey(key, KEY_SET_VALUE, true, [&](const OpenKey&, RegistryNode& node, bool& changed) -> LSTATUS {
        changed = node.RemoveValue(valueNameOf(valueName));
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey)
{
    std::vector<std::string> below = SplitRegistryPath(subKey ? subKey : "");
    return withKey(key, KEY_SET_VALUE, true, [&](const OpenKey&, RegistryNode& node, bool& changed) -> LSTATUS {
        if (below.empty()) {
            node.RemoveEverything();
            changed = true;
            return ERROR_SUCCESS;
        }
        const std::string last = below.back();
        below.pop_back();
        RegistryNode* parent = FindRegistryKey(node, below);
        changed = parent && parent->RemoveChild(last);
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    std::vector<std::string> below = SplitRegistryPath(subKey ? subKey : "");
    if (below.empty()) return ERROR_ACCESS_DENIED;
    return withKey(key, KEY_SET_VALUE, true, [&](const OpenKey&, RegistryNode& node, bool& changed) -> LSTATUS {
        const std::string last = below.back();
        below.pop_back();
        RegistryNode* parent = FindRegistryKey(node, below);
        RegistryNode* doomed = parent ? parent->Child(last) : nullptr;
        if (!doomed) return ERROR_FILE_NOT_FOUND;
        if (!doomed->Children().empty()) return ERROR_ACCESS_DENIED;
        changed = parent->RemoveChild(last);
        return ERROR_SUCCESS;
    });
}

LSTATUS RegSetKeyValueA(HKEY key, LPCSTR subKey, LPCSTR valueName, DWORD type, const void* data, DWORD dataSize)
{
    HKEY opened = nullptr;
    LSTATUS rc = RegCreateKeyExA(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &opened,
                                 nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExA(opened, valueName, 0, type, static_cast<const BYTE*>(data), dataSize);
    RegCloseKey(opened);
    return rc;
}

LSTATUS RegCloseKey(HKEY key)
{
    for (const RootInfo& root : kRoots)
        if (root.handle == key) return ERROR_SUCCESS;
    OpenKeys& keys = openKeys();
    std::lock_guard lock(keys.mutex);
    return keys.byHandle.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS EditRegistryRoots(const std::vector<HKEY>& roots,
                          const std::function<LSTATUS(const std::vector<RegistryNode*>&)>& edit,
                          std::vector<HKEY>* leftChanged)
{
    std::vector<const RootInfo*> infos;
    for (HKEY handle : roots) {
        auto it = std::find_if(std::begin(kRoots), std::end(kRoots), [handle](const RootInfo& r) { return r.handle == handle; });
        if (it == std::end(kRoots)) return ERROR_INVALID_HANDLE;
        infos.push_back(&*it);
    }
    LSTATUS failure = ERROR_SUCCESS;
    std::optional<LockedFolder> folder = lockRegistry(&failure);
    if (!folder) return failure;
    std::vector<std::unique_ptr<RegistryNode>> trees;
    std::vector<RegistryNode*> view;
    for (const RootInfo* root : infos) {
        std::optional<std::unique_ptr<RegistryNode>> tree = LoadRegistryRoot(rootFile(folder->path(), *root), root->name);
        if (!tree) return ERROR_REGISTRY_CORRUPT;
        view.push_back(tree->get());
        trees.push_back(std::move(*tree));
    }
    if (LSTATUS rc = edit(view)) return rc;
    StagedFileSet staged;
    for (size_t i = 0; i < infos.size(); ++i)
        if (!staged.Add(rootFile(folder->path(), *infos[i]), RegistryRootText(*trees[i]))) return ERROR_WRITE_FAULT;
    std::vector<size_t> changed;
    switch (staged.Commit(&changed)) {
    case StagedFileSet::Outcome::Committed: return ERROR_SUCCESS;
    case StagedFileSet::Outcome::Unchanged: return ERROR_WRITE_FAULT;
    case StagedFileSet::Outcome::Partial: break;
    }
    if (leftChanged) {
        leftChanged->clear();
        for (size_t i : changed) leftChanged->push_back(infos[i]->handle);
    }
    return ERROR_WRITE_FAULT;
}

std::filesystem::path RegistryRootFile(HKEY root)
{
    for (const RootInfo& info : kRoots)
        if (info.handle == root) return rootFile(registryFolder(), info);
    return {};
}
