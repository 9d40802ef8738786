/*
 * Keeps the transports in a singly linked list that owns its nodes but not the descriptors they
 * point to. Registration and removal go through the two free functions, which hold the registry
 * mutex around add and remove; a walk with reset and next takes no lock. TransportRegistration
 * ties an entry to its own lifetime.
 */
#include "broker/transport/startup/transport_registry.h"

#include "broker/transport/os/os_mutex.h"

namespace {
// Kept outside the registry so that it can still be read after the registry's destructor has run.
bool registryDestroyed = false;

MSD_Mutex& registryMutex()
{
    static MSD_Mutex mutex;
    // As a static's initialiser, create runs once, even when two threads arrive together.
    static const bool made = mutex.create() == 0;
    (void)made;
    return mutex;
}
} // namespace

TransportRegistry::TransportRegistry() = default;

TransportRegistry::~TransportRegistry()
{
    while (head_ != nullptr) {
        Node* node = head_;
        head_ = node->next;
        delete node;
    }
    registryDestroyed = true;
}

TransportRegistry& TransportRegistry::instance()
{
    static TransportRegistry registry;
    return registry;
}

bool TransportRegistry::destroyed() { return registryDestroyed; }

_Nembro_Transport_Info* TransportRegistry::next(Cursor& cursor) const
{
    if (cursor.node == nullptr) return nullptr;
    _Nembro_Transport_Info* info = cursor.node->info;
    cursor.node = cursor.node->next;
    return info;
}

int TransportRegistry::add(_Nembro_Transport_Info* info)
{
    const _Nembro_String name = info->protocol_name();
    for (const Node* node = head_; node != nullptr; node = node->next)
        if (node->info->protocol_name() == name) return 0;
    Node* node = new (std::nothrow) Node;
    if (node == nullptr) return 0;
    node->info = info;
    node->next = head_;
    head_ = node;
    return 1;
}

int TransportRegistry::remove(_Nembro_Transport_Info* info)
{
    const _Nembro_String name = info->protocol_name();
    // The link is the pointer that leads to the node, either head_ or a predecessor's next, so
    // unlinking the first node needs no case of its own.
    for (Node** link = &head_; *link != nullptr; link = &(*link)->next) {
        if ((*link)->info->protocol_name() != name) continue;
        Node* node = *link;
        *link = node->next;
        delete node;
        return 1;
    }
    return 0;
}

int registerTransport(_Nembro_Transport_Info* info)
{
    // Asked before instance(), which would otherwise hand out a registry already destroyed at
    // exit.
    if (TransportRegistry::destroyed()) return 0;
    TransportRegistry& registry = TransportRegistry::instance();
    MSD_MutexGuard guard(&registryMutex());
    if (TransportRegistry::destroyed() || info == nullptr) return 0;
    return registry.add(info);
}

int unregisterTransport(_Nembro_Transport_Info* info)
{
    if (TransportRegistry::destroyed()) return 0;
    TransportRegistry& registry = TransportRegistry::instance();
    MSD_MutexGuard guard(&registryMutex());
    if (info == nullptr) return 0;
    // The result is dropped: a name that was not found still gives 1.
    registry.remove(info);
    return 1;
}

TransportRegistration::TransportRegistration(_Nembro_Transport_Info* info)
    : info_(info), name_(info != nullptr ? info->protocol_name() : _Nembro_String()),
      registered_(registerTransport(info))
{
}

TransportRegistration::~TransportRegistration()
{
    // Only a descriptor the registry took is taken out: an unregistration by
    // name would otherwise remove an earlier transport of the same name.
    if (registered_) unregisterTransport(info_);
    // Deleted last, since the removal reads the descriptor's protocol name and the list points to
    // it until then.
    delete info_;
}
