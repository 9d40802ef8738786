/*
 * Keeps named entries in one process-wide chain, where each node owns the next and lookup is a
 * linear walk by name.
 */
#include "broker/transport/startup/initial_ref_list.h"

#include <memory>

namespace {
struct RefNode {
    InitialRefEntry entry;
    std::unique_ptr<RefNode> next;
};

// Made on first use and emptied at exit. Start-up fills it on one thread.
std::unique_ptr<RefNode>& head()
{
    static std::unique_ptr<RefNode> first;
    return first;
}
} // namespace

InitialRefEntry* InitialRefList_find(const _Nembro_String& name)
{
    for (RefNode* node = head().get(); node != nullptr; node = node->next.get())
        if (node->entry.name == name) return &node->entry;
    return nullptr;
}

InitialRefEntry& InitialRefList_findOrAdd(const _Nembro_String& name)
{
    if (InitialRefEntry* entry = InitialRefList_find(name)) return *entry;
    auto node = std::make_unique<RefNode>();
    node->entry.name = name;
    // The old chain moves into the node first; overwriting the head before that would destroy it.
    node->next = std::move(head());
    head() = std::move(node);
    return head()->entry;
}

void InitialRefList_clear()
{
    // Drops one node per pass, so a long chain is not destroyed by nested destructor calls.
    std::unique_ptr<RefNode>& first = head();
    while (first) first = std::move(first->next);
}
