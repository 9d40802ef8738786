#include "broker/transport/startup/orb_options.h"

#include <memory>

namespace {
struct OptionNode {
    std::unique_ptr<OptionNode> next;
    _Nembro_String key;
    _Nembro_String value;
};

// Made on first use and emptied at exit. Start-up fills it on one thread.
std::unique_ptr<OptionNode>& head()
{
    static std::unique_ptr<OptionNode> first;
    return first;
}

OptionNode* find(const _Nembro_String& key)
{
    for (OptionNode* node = head().get(); node != nullptr; node = node->next.get())
        if (node->key == key) return node;
    return nullptr;
}
} // namespace

void OptionList_set(const _Nembro_String& key, const _Nembro_String& value)
{
    if (OptionNode* node = find(key)) {
        node->value = value;
        return;
    }
    auto node = std::make_unique<OptionNode>();
    node->key = key;
    node->value = value;
    node->next = std::move(head());
    head() = std::move(node);
}

const char* OptionList_get(const _Nembro_String& key)
{
    const OptionNode* node = find(key);
    if (node == nullptr) return nullptr;
    return node->value.is_null() ? "" : node->value.c_str();
}

void OptionList_clear()
{
    // Node by node, so a long list cannot exhaust the stack.
    std::unique_ptr<OptionNode>& first = head();
    while (first) first = std::move(first->next);
}
