/*
 * Holds one registry root as a tree of keys and converts it to and from the text of its file.
 * Loading feeds each text section to a callback that walks or creates the key path and sets its
 * values; saving walks the tree parent first and replaces the file with the resulting text. Within
 * a key, values lie back to back in one byte block that is searched from the start, while children
 * sit in a set ordered by folded name. Lookups hand out views and pointers into this storage, so a
 * caller must not keep them across a change to what they refer to.
 */
#include "platform/registry_store.h"

#include <algorithm>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/registry_text.h"
#include "platform/registry_types.h"

namespace {

// Bytes outside A to Z pass unchanged, whatever the locale, so folding keeps a name's length.
char foldedChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

std::string RegistryFoldedName(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded) c = foldedChar(c);
    return folded;
}

bool RegistryNamesEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldedChar(a[i]) != foldedChar(b[i])) return false;
    return true;
}

namespace {

// Lexicographic order of the folded names, byte by byte as std::string
// orders them.
bool foldedLess(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so that bytes above 0x7F sort after ASCII as in std::string, even
        // where char is signed.
        const auto x = static_cast<unsigned char>(foldedChar(a[i]));
        const auto y = static_cast<unsigned char>(foldedChar(b[i]));
        if (x != y) return x < y;
    }
    // When one name is a prefix of the other the shorter comes first: "soft" before "Software".
    return a.size() < b.size();
}

constexpr size_t kValueHeaderBytes = 3 * sizeof(DWORD);

DWORD headerField(const std::vector<BYTE>& values, size_t at, size_t field)
{
    // Copied out because a record can start at any byte offset, where reading a DWORD directly
    // could be misaligned.
    DWORD v = 0;
    std::memcpy(&v, values.data() + at + field * sizeof(DWORD), sizeof v);
    return v;
}

// The value packed at `at`, and where the next one starts.
RegistryValue unpack(const std::vector<BYTE>& values, size_t at, size_t* next)
{
    // The next record follows the header, name and data directly: with four-byte DWORDs, a 4-byte
    // name and 5 data bytes, it starts at `at` + 21.
    const DWORD nameLength = headerField(values, at, 1);
    const DWORD dataLength = headerField(values, at, 2);
    const BYTE* name = values.data() + at + kValueHeaderBytes;
    *next = at + kValueHeaderBytes + nameLength + dataLength;
    return {.name = {reinterpret_cast<const char*>(name), nameLength},
            .type = headerField(values, at, 0),
            .data = {name + nameLength, dataLength}};
}

void appendField(std::vector<BYTE>& out, DWORD v)
{
    // Stored in the machine's own byte order, which headerField reads back; the packed block
    // itself stays in memory.
    const auto* bytes = reinterpret_cast<const BYTE*>(&v);
    out.insert(out.end(), bytes, bytes + sizeof v);
}

} // namespace

bool RegistryNode::FoldedOrder::operator()(const std::unique_ptr<RegistryNode>& a,
                                           const std::unique_ptr<RegistryNode>& b) const
{
    return foldedLess(a->name(), b->name());
}

// This overload and the next let the set be searched by a plain name, without building a node to
// compare with.
bool RegistryNode::FoldedOrder::operator()(const std::unique_ptr<RegistryNode>& a, std::string_view b) const
{
    return foldedLess(a->name(), b);
}

bool RegistryNode::FoldedOrder::operator()(std::string_view a, const std::unique_ptr<RegistryNode>& b) const
{
    return foldedLess(a, b->name());
}

RegistryNode* RegistryNode::Child(std::string_view name) const
{
    auto it = children_.find(name);
    return it == children_.end() ? nullptr : it->get();
}

RegistryNode& RegistryNode::ChildOrNew(std::string_view name, bool* created)
{
    auto it = children_.find(name);
    const bool inserted = it == children_.end();
    // The set owns nodes through pointers, so references to existing nodes stay valid when others
    // are added.
    if (inserted) it = children_.insert(std::make_unique<RegistryNode>(std::string(name))).first;
    if (created) *created = inserted;
    return **it;
}

bool RegistryNode::RemoveChild(std::string_view name)
{
    auto it = children_.find(name);
    if (it == children_.end()) return false;
    // Destroys the child with its whole subtree; pointers into it are dangling afterwards.
    children_.erase(it);
    return true;
}

std::vector<const RegistryNode*> RegistryNode::Children() const
{
    std::vector<const RegistryNode*> out;
    out.reserve(children_.size());
    for (const auto& child : children_) out.push_back(child.get());
    return out;
}

void RegistryNode::RemoveEverything()
{
    values_.clear();
    children_.clear();
}

size_t RegistryNode::find(std::string_view name) const
{
    size_t at = 0;
    while (at < values_.size()) {
        size_t next = 0;
        if (RegistryNamesEqual(unpack(values_, at, &next).name, name)) return at;
        at = next;
    }
    // After the last record `at` equals the block's size, which is the "not found" answer; an
    // empty block gives 0.
    return at;
}

std::optional<RegistryValue> RegistryNode::Value(std::string_view name) const
{
    const size_t at = find(name);
    if (at == values_.size()) return std::nullopt;
    size_t next = 0;
    return unpack(values_, at, &next);
}

void RegistryNode::SetValue(std::string_view name, DWORD type, std::span<const BYTE> data)
{
    const size_t at = find(name);
    // For a new value `next` stays equal to `at`, so the erase below removes nothing and the
    // record is appended.
    size_t next = at;
    // A value set before keeps its place and the spelling it was first set with.
    if (at < values_.size()) name = unpack(values_, at, &next).name;
    // Built apart before values_ changes, because `name` may by now be a view into values_ that
    // the erase would invalidate.
    std::vector<BYTE> packed;
    packed.reserve(kValueHeaderBytes + name.size() + data.size());
    appendField(packed, type);
    appendField(packed, static_cast<DWORD>(name.size()));
    appendField(packed, static_cast<DWORD>(data.size()));
    packed.insert(packed.end(), name.begin(), name.end());
    packed.insert(packed.end(), data.begin(), data.end());
    const auto place = values_.begin() + static_cast<ptrdiff_t>(at);
    // Erasing first and inserting at the same place keeps the value's position when its size
    // changes: a 21-byte record replaced by one of 30 moves the later ones by 9 bytes.
    values_.insert(values_.erase(place, values_.begin() + static_cast<ptrdiff_t>(next)), packed.begin(), packed.end());
}

bool RegistryNode::RemoveValue(std::string_view name)
{
    const size_t at = find(name);
    if (at == values_.size()) return false;
    size_t next = 0;
    unpack(values_, at, &next);
    values_.erase(values_.begin() + static_cast<ptrdiff_t>(at), values_.begin() + static_cast<ptrdiff_t>(next));
    return true;
}

std::vector<RegistryValue> RegistryNode::Values() const
{
    std::vector<RegistryValue> out;
    // `at` goes in by value and is then overwritten with the next offset, which advances the loop.
    for (size_t at = 0; at < values_.size();) out.push_back(unpack(values_, at, &at));
    return out;
}

std::vector<std::string> SplitRegistryPath(std::string_view path)
{
    std::vector<std::string> names;
    while (!path.empty()) {
        size_t cut = path.find('\\');
        std::string_view name = path.substr(0, cut);
        // Leading, doubled and trailing backslashes yield empty names, so "\A\\B\" gives {A, B}.
        if (!name.empty()) names.emplace_back(name);
        if (cut == std::string_view::npos) break;
        path.remove_prefix(cut + 1);
    }
    return names;
}

RegistryNode* FindRegistryKey(RegistryNode& node, const std::vector<std::string>& path)
{
    // An empty path leads to `node` itself.
    RegistryNode* at = &node;
    for (const std::string& name : path)
        if (!(at = at->Child(name))) return nullptr;
    return at;
}

namespace {

// Appends the section of `node` and those of the keys below it, one at a time.
void appendSections(const RegistryNode& node, const std::string& path, std::string& out)
{
    RegistryTextKey key;
    key.path = path;
    for (const RegistryValue& v : node.Values())
        key.values.push_back({.name = std::string(v.name), .type = v.type, .data = {v.data.begin(), v.data.end()}});
    // A key without values still gets its section, so that empty keys persist.
    AppendRegistryTextKey(out, key);
    for (const RegistryNode* child : node.Children()) appendSections(*child, path + "\\" + child->name(), out);
}

} // namespace

std::optional<std::unique_ptr<RegistryNode>> RegistryRootFromText(std::string_view text, std::string_view rootName)
{
    auto root = std::make_unique<RegistryNode>(std::string(rootName));
    const std::string foldedRoot = RegistryFoldedName(rootName);
    const bool parsed = ForEachRegistryTextKey(text, nullptr, [&](const RegistryTextKey& key) {
        std::vector<std::string> path = SplitRegistryPath(key.path);
        // A root file states what exists, so a deletion, like a key of another root, marks the
        // text as not one of this root's files.
        if (key.remove || path.empty() || RegistryFoldedName(path.front()) != foldedRoot) return false;
        RegistryNode* at = root.get();
        // Starts at 1 because the first name is the root itself. Missing parents are created, so a
        // subkey's section may precede its parent's.
        for (size_t i = 1; i < path.size(); ++i) at = &at->ChildOrNew(path[i], nullptr);
        for (const RegistryTextValue& v : key.values) {
            if (v.remove) return false;
            at->SetValue(v.name, v.type, v.data);
        }
        at->Compact();
        return true;
    });
    if (!parsed) return std::nullopt;
    return root;
}

std::optional<std::unique_ptr<RegistryNode>> LoadRegistryRoot(const std::filesystem::path& file,
                                                                std::string_view rootName)
{
    bool missing = false;
    std::optional<std::string> text = ReadWholeFile(file, kMaxRegistryFileBytes, &missing);
    // A failed read must stay distinct from a missing file: taken for an empty root, it could be
    // saved over the real content.
    if (!text) return std::nullopt;
    if (missing) return std::make_unique<RegistryNode>(std::string(rootName));
    return RegistryRootFromText(*text, rootName);
}

std::string RegistryRootText(const RegistryNode& root)
{
    std::string text = FormatRegistryText({});
    appendSections(root, root.name(), text);
    return text;
}

bool SaveRegistryRoot(const RegistryNode& root, const std::filesystem::path& file)
{
    // The full text is built in memory before the file is replaced.
    return ReplaceFileAtomically(file, RegistryRootText(root));
}
