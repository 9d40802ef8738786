/*
 * Copies registry state into memory and later writes back only what differs. Take records the
 * place and the state, with absence as an empty optional, so ERROR_FILE_NOT_FOUND for the key or
 * value asked for counts as success. Restore reads the present state through the same helpers
 * before it changes anything, except that a key recorded as absent is deleted outright. Trees are
 * read by ReadTree and ReadKey into nested Keys and written back by Reconcile. A snapshot whose
 * Take failed must not be restored, since it looks like one of something absent.
 */
#include "driver/registry_snapshot.h"

#include <algorithm>
#include <utility>

#include "driver/registry_data.h"
#include "platform/registry_types.h"

namespace {

using Char = RegistryText::value_type;
using Key = RegistryKeySnapshot::Key;
using Value = RegistryKeySnapshot::Value;

// The registry's calls in the build's native text, chosen once.
#ifdef _WIN32
const auto OpenKey = &RegOpenKeyExW;
const auto CreateKey = &RegCreateKeyExW;
const auto EnumKey = &RegEnumKeyExW;
const auto EnumValue = &RegEnumValueW;
const auto QueryValue = &RegQueryValueExW;
const auto SetValue = &RegSetValueExW;
const auto DeleteValue = &RegDeleteValueW;
const auto DeleteTree = &RegDeleteTreeW;
#else
const auto OpenKey = &RegOpenKeyExA;
const auto CreateKey = &RegCreateKeyExA;
const auto EnumKey = &RegEnumKeyExA;
const auto EnumValue = &RegEnumValueA;
const auto QueryValue = &RegQueryValueExA;
const auto SetValue = &RegSetValueExA;
const auto DeleteValue = &RegDeleteValueA;
const auto DeleteTree = &RegDeleteTreeA;
#endif

// An empty path means the root itself, where a leading backslash would not belong in the name.
RegistryText Below(const RegistryText& path, const RegistryText& name)
{
    return path.empty() ? name : path + Char('\\') + name;
}

// Names are one to the registry whatever the case of their ASCII letters.
bool SameName(const RegistryText& a, const RegistryText& b)
{
    const auto fold = [](Char c) { return c >= 'a' && c <= 'z' ? static_cast<Char>(c - 'a' + 'A') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](Char x, Char y) { return fold(x) == fold(y); });
}

// The result points into `entries`, so it holds only while that vector is unchanged; null when no
// entry has the name.
template <typename Entry>
const Entry* Named(const std::vector<Entry>& entries, const RegistryText& name)
{
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return SameName(e.name, name); });
    return found == entries.end() ? nullptr : &*found;
}

// On failure `key` ends up null, which Reconcile relies on when it tests the key after a failed
// open.
LSTATUS Open(HKEY parent, const RegistryText& path, REGSAM access, UniqueRegKey& key)
{
    HKEY opened = nullptr;
    const LSTATUS rc = OpenKey(parent, path.c_str(), 0, access, &opened);
    key.reset(rc == ERROR_SUCCESS ? opened : nullptr);
    return rc;
}

// KEY_SET_VALUE is enough both to set and to delete values. Missing keys above the last one are
// created as well.
LSTATUS OpenOrCreate(HKEY root, const RegistryText& path, UniqueRegKey& key)
{
    HKEY opened = nullptr;
    const LSTATUS rc =
        CreateKey(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &opened, nullptr);
    key.reset(rc == ERROR_SUCCESS ? opened : nullptr);
    return rc;
}

// The value of an open key, or nullopt when it has none of that name.
LSTATUS ReadValue(HKEY key, const RegistryText& name, std::optional<RegistryValueData>& read)
{
    read.reset();
    RegistryValueData data;
    DWORD size = 0;
    // Without a buffer the query reports just the type and the size, so the limit below is checked
    // before any memory is taken for the bytes.
    LSTATUS rc = QueryValue(key, name.c_str(), nullptr, &data.type, nullptr, &size);
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    if (size > kMaxRegistryValueBytes) return ERROR_INSUFFICIENT_BUFFER;
    data.bytes.resize(size);
    rc = QueryValue(key, name.c_str(), nullptr, &data.type, data.bytes.data(), &size);
    if (rc != ERROR_SUCCESS) return rc;
    // Trims the buffer when the value became shorter between the two queries.
    data.bytes.resize(size);
    read = std::move(data);
    return ERROR_SUCCESS;
}

LSTATUS WriteValue(HKEY key, const RegistryText& name, const RegistryValueData& data)
{
    return SetValue(key, name.c_str(), 0, data.type, data.bytes.data(), static_cast<DWORD>(data.bytes.size()));
}

// The name of the open key's value or subkey `index` (`enumerate` says
// which), read into `room`; ERROR_NO_MORE_ITEMS past the last.
template <typename Enumerate>
LSTATUS NameAt(Enumerate enumerate, HKEY key, DWORD index, std::vector<Char>& room, RegistryText& name)
{
    DWORD length = static_cast<DWORD>(room.size());
    // The value and the subkey call share this shape: their last four parameters differ in
    // meaning, but null is accepted for each in both. `length` goes in counting room for the NUL
    // and comes back without it.
    const LSTATUS rc = enumerate(key, index, room.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_SUCCESS) name.assign(room.data(), std::min<size_t>(length, room.size()));
    return rc;
}

// The open key's values and, `depthLeft` levels deep, its subkeys.
LSTATUS ReadKey(HKEY key, size_t depthLeft, Key& read)
{
    // One character more than the longest name, for the NUL.
    std::vector<Char> valueRoom(kMaxRegistryValueNameLength + 1);
    RegistryText name;
    LSTATUS rc = ERROR_SUCCESS;
    for (DWORD i = 0;; ++i) {
        rc = NameAt(EnumValue, key, i, valueRoom, name);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) return rc;
        std::optional<RegistryValueData> data;
        // The enumeration yields just the name; the data goes through ReadValue so that its size
        // limit applies here too.
        rc = ReadValue(key, name, data);
        if (rc != ERROR_SUCCESS) return rc;
        // A value deleted since it was enumerated comes back empty and is left out.
        if (data) read.values.push_back({name, std::move(*data)});
    }
    std::vector<Char> keyRoom(kMaxRegistryKeyNameLength + 1);
    for (DWORD i = 0;; ++i) {
        rc = NameAt(EnumKey, key, i, keyRoom, name);
        if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (rc != ERROR_SUCCESS) return rc;
        // Reached only when a subkey exists at the limit. The read fails instead of cutting the
        // tree, because a snapshot lacking keys could not put them back.
        if (depthLeft == 0) return ERROR_INVALID_PARAMETER;
        UniqueRegKey subkey;
        rc = Open(key, name, KEY_READ, subkey);
        // Unlike a vanished value, a subkey deleted since it was enumerated fails the whole read.
        if (rc != ERROR_SUCCESS) return rc;
        Key child{name, {}, {}};
        rc = ReadKey(subkey.get(), depthLeft - 1, child);
        if (rc != ERROR_SUCCESS) return rc;
        read.subkeys.push_back(std::move(child));
    }
}

LSTATUS ReadTree(HKEY root, const RegistryText& path, std::optional<Key>& read)
{
    read.reset();
    UniqueRegKey key;
    LSTATUS rc = Open(root, path, KEY_READ, key);
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    Key tree;
    rc = ReadKey(key.get(), kMaxRegistryKeyDepth, tree);
    // Assigned only once the whole tree is read, so a failure partway leaves `read` empty.
    if (rc == ERROR_SUCCESS) read = std::move(tree);
    return rc;
}

LSTATUS DeleteTreeAt(HKEY root, const RegistryText& path)
{
    const LSTATUS rc = DeleteTree(root, path.c_str());
    // A key that is already gone is the state wanted.
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// Makes the key at `path`, which holds `now` (null: absent), hold `kept`;
// a key is opened for writing only when its own values or subkeys differ.
LSTATUS Reconcile(HKEY root, const RegistryText& path, const Key& kept, const Key* now)
{
    // Keeps the first failure while the work goes on, so one value or subkey that cannot be
    // restored does not hold up the others.
    LSTATUS first = ERROR_SUCCESS;
    const auto note = [&first](LSTATUS rc) {
        if (first == ERROR_SUCCESS) first = rc;
    };
    // Stands in for an absent key: with nothing held, each kept value is written and each kept
    // subkey created.
    const Key none;
    const Key& held = now ? *now : none;
    // With `a`=1 and `b`=2 kept and `b`=3 and `c`=4 held, `c` goes into `unset`, and `a` and `b`
    // into `reset`.
    std::vector<const Value*> unset;
    for (const Value& v : held.values)
        if (!Named(kept.values, v.name)) unset.push_back(&v);
    std::vector<const Value*> reset;
    for (const Value& v : kept.values) {
        const Value* found = Named(held.values, v.name);
        if (!found || found->data != v.data) reset.push_back(&v);
    }
    // `!now` is tested by itself because an absent key must be created even when it had no values.
    if (!now || !unset.empty() || !reset.empty()) {
        UniqueRegKey key;
        const LSTATUS rc = OpenOrCreate(root, path, key);
        // A key that could not be made has no subkeys to put back either.
        if (rc != ERROR_SUCCESS && !now) return rc;
        // An existing key that refuses writing is noted, but its subkeys are still gone through,
        // as they may be writable.
        note(rc);
        if (key) {
            for (const Value* v : unset) note(DeleteValue(key.get(), v->name.c_str()));
            for (const Value* v : reset) note(WriteValue(key.get(), v->name, v->data));
        }
    }
    // Subkeys added since the snapshot go with everything below them.
    for (const Key& subkey : held.subkeys)
        if (!Named(kept.subkeys, subkey.name)) note(DeleteTreeAt(root, Below(path, subkey.name)));
    // A kept subkey that is now missing passes null down and is built anew with its own subtree.
    for (const Key& subkey : kept.subkeys)
        note(Reconcile(root, Below(path, subkey.name), subkey, Named(held.subkeys, subkey.name)));
    return first;
}

}  // namespace

LSTATUS RegistryKeyExists(HKEY root, const RegistryText& path, bool* exists)
{
    UniqueRegKey key;
    const LSTATUS rc = Open(root, path, KEY_QUERY_VALUE, key);
    *exists = rc == ERROR_SUCCESS;
    // After any other failure *exists is false though the key may be there, so the status has to
    // be looked at first, as KeepKey does.
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

LSTATUS RegistryValueSnapshot::Take(HKEY root, const RegistryText& path, const RegistryText& name,
                                    RegistryValueSnapshot& taken)
{
    taken = RegistryValueSnapshot();
    taken.root_ = root;
    taken.path_ = path;
    taken.name_ = name;
    UniqueRegKey key;
    const LSTATUS rc = Open(root, path, KEY_QUERY_VALUE, key);
    // A missing key is recorded as a missing value; whether the key itself should go again is for
    // a key snapshot to say.
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    return ReadValue(key.get(), name, taken.data_);
}

LSTATUS RegistryValueSnapshot::Restore() const
{
    std::optional<RegistryValueData> now;
    UniqueRegKey key;
    LSTATUS rc = Open(root_, path_, KEY_QUERY_VALUE, key);
    if (rc == ERROR_SUCCESS) rc = ReadValue(key.get(), name_, now);
    if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
    // Equal states end here without write access being asked for. This also covers a value that
    // was absent and whose key is now gone, which would otherwise be created again.
    if (rc != ERROR_SUCCESS || now == data_) return rc;
    rc = OpenOrCreate(root_, path_, key);
    if (rc != ERROR_SUCCESS) return rc;
    // Deleting is reached only when the value exists now and did not at Take, since two absences
    // compared equal above.
    return data_ ? WriteValue(key.get(), name_, *data_) : DeleteValue(key.get(), name_.c_str());
}

LSTATUS RegistryKeySnapshot::Take(HKEY root, const RegistryText& path, RegistryKeySnapshot& taken)
{
    taken = RegistryKeySnapshot();
    taken.root_ = root;
    taken.path_ = path;
    return ReadTree(root, path, taken.tree_);
}

LSTATUS RegistryKeySnapshot::Restore() const
{
    // The key was absent at Take, so whatever is there now was added later and goes whole.
    if (!tree_) return DeleteTreeAt(root_, path_);
    std::optional<Key> now;
    const LSTATUS rc = ReadTree(root_, path_, now);
    // Without a full view of the present state nothing is changed.
    if (rc != ERROR_SUCCESS) return rc;
    return Reconcile(root_, path_, *tree_, now ? &*now : nullptr);
}
