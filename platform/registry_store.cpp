#include "platform/registry_store.h"

#include <algorithm>

#include "platform/atomic_file.h"
#include "platform/registry_text.h"
#include "platform/registry_types.h"

namespace {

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

RegistryNode* RegistryNode::Child(std::string_view name) const
{
    auto it = children_.find(RegistryFoldedName(name));
    return it == children_.end() ? nullptr : it->second.get();
}

RegistryNode& RegistryNode::ChildOrNew(std::string_view name, bool* created)
{
    auto [it, inserted] = children_.try_emplace(RegistryFoldedName(name));
    if (inserted) it->second = std::make_unique<RegistryNode>(std::string(name));
    if (created) *created = inserted;
    return *it->second;
}

bool RegistryNode::RemoveChild(std::string_view name) { return children_.erase(RegistryFoldedName(name)) > 0; }

std::vector<const RegistryNode*> RegistryNode::Children() const
{
    std::vector<const RegistryNode*> out;
    for (const auto& [folded, child] : children_) out.push_back(child.get());
    return out;
}

void RegistryNode::RemoveEverything()
{
    values_.clear();
    children_.clear();
}

const RegistryValue* RegistryNode::Value(std::string_view name) const
{
    for (const RegistryValue& v : values_)
        if (RegistryNamesEqual(v.name, name)) return &v;
    return nullptr;
}

void RegistryNode::SetValue(std::string_view name, DWORD type, std::vector<BYTE> data)
{
    if (auto* existing = const_cast<RegistryValue*>(Value(name))) {
        existing->type = type;
        existing->data = std::move(data);
        return;
    }
    values_.push_back({std::string(name), type, std::move(data)});
}

bool RegistryNode::RemoveValue(std::string_view name)
{
    auto it = std::find_if(values_.begin(), values_.end(),
                           [&](const RegistryValue& v) { return RegistryNamesEqual(v.name, name); });
    if (it == values_.end()) return false;
    values_.erase(it);
    return true;
}

std::vector<std::string> SplitRegistryPath(std::string_view path)
{
    std::vector<std::string> names;
    while (!path.empty()) {
        size_t cut = path.find('\\');
        std::string_view name = path.substr(0, cut);
        if (!name.empty()) names.emplace_back(name);
        if (cut == std::string_view::npos) break;
        path.remove_prefix(cut + 1);
    }
    return names;
}

RegistryNode* FindRegistryKey(RegistryNode& node, const std::vector<std::string>& path)
{
    RegistryNode* at = &node;
    for (const std::string& name : path)
        if (!(at = at->Child(name))) return nullptr;
    return at;
}

namespace {

void collectSections(const RegistryNode& node, const std::string& path, std::vector<RegistryTextKey>& out)
{
    RegistryTextKey key;
    key.path = path;
    for (const RegistryValue& v : node.Values()) key.values.push_back({.name = v.name, .type = v.type, .data = v.data});
    // A key without values still gets its section, so that empty keys persist.
    out.push_back(std::move(key));
    for (const RegistryNode* child : node.Children()) collectSections(*child, path + "\\" + child->name(), out);
}

} // namespace

std::optional<std::unique_ptr<RegistryNode>> RegistryRootFromText(std::string_view text, std::string_view rootName)
{
    auto root = std::make_unique<RegistryNode>(std::string(rootName));
    std::optional<std::vector<RegistryTextKey>> keys = ParseRegistryText(text, nullptr);
    if (!keys) return std::nullopt;
    const std::string foldedRoot = RegistryFoldedName(rootName);
    for (const RegistryTextKey& key : *keys) {
        std::vector<std::string> path = SplitRegistryPath(key.path);
        if (key.remove || path.empty() || RegistryFoldedName(path.front()) != foldedRoot) return std::nullopt;
        RegistryNode* at = root.get();
        for (size_t i = 1; i < path.size(); ++i) at = &at->ChildOrNew(path[i], nullptr);
        for (const RegistryTextValue& v : key.values) {
            if (v.remove) return std::nullopt;
            at->SetValue(v.name, v.type, v.data);
        }
    }
    return root;
}

std::optional<std::unique_ptr<RegistryNode>> LoadRegistryRoot(const std::filesystem::path& file,
                                                                std::string_view rootName)
{
    bool missing = false;
    std::optional<std::string> text = ReadWholeFile(file, kMaxRegistryFileBytes, &missing);
    if (!text) return std::nullopt;
    if (missing) return std::make_unique<RegistryNode>(std::string(rootName));
    return RegistryRootFromText(*text, rootName);
}

std::string RegistryRootText(const RegistryNode& root)
{
    std::vector<RegistryTextKey> sections;
    collectSections(root, root.name(), sections);
    return FormatRegistryText(sections);
}

bool SaveRegistryRoot(const RegistryNode& root, const std::filesystem::path& file)
{
    return ReplaceFileAtomically(file, RegistryRootText(root));
}
