/*
 * Keeps a process-wide linked list of servants keyed by object id, guarded by one mutex. The
 * look-up, add and remove functions each lock that mutex for their whole search and change.
 */
#include "broker/transport/framework/active_servant_table.h"

#include "broker/transport/os/os_memory.h"
#include "broker/transport/os/os_mutex.h"

namespace {
struct Node : BrokerAllocated {
    ActiveServantEntry entry;
    Node* next = nullptr;
};

struct Table {
    Table() { mutex.create(); }
    ~Table()
    {
        while (head != nullptr) {
            Node* node = head;
            head = node->next;
            delete node;
        }
    }
    // Takes no lock itself, so callers must hold the mutex.
    Node* find(const _Nembro_String& objectId) const
    {
        for (Node* node = head; node != nullptr; node = node->next)
            if (node->entry.objectId == objectId) return node;
        return nullptr;
    }
    MSD_Mutex mutex;
    Node* head = nullptr;
};

Table& table()
{
    static Table servants;
    return servants;
}
} // namespace

ActiveServantEntry* findActiveServant(const _Nembro_String& objectId)
{
    Table& servants = table();
    MSD_MutexGuard guard(&servants.mutex);
    Node* node = servants.find(objectId);
    // The entry is used after the lock is gone, so callers must be done with it before its id is
    // removed.
    return node != nullptr && node->entry.inactive == 0 ? &node->entry : nullptr;
}

int addActiveServant(const _Nembro_String& objectId, _Nembro_Servant* servant)
{
    Table& servants = table();
    MSD_MutexGuard guard(&servants.mutex);
    // An inactive entry counts too: its id stays taken until it is removed.
    if (servants.find(objectId) != nullptr) return 0;
    Node* node = new (std::nothrow) Node;
    if (node == nullptr) return 0;
    node->entry.objectId = objectId;
    node->entry.servant = servant;
    node->next = servants.head;
    servants.head = node;
    return 1;
}

int removeActiveServant(const _Nembro_String& objectId)
{
    Table& servants = table();
    MSD_MutexGuard guard(&servants.mutex);
    // The link is the pointer that leads to the node, head or a next, so removing the first node
    // needs no special case. Taking B out of A, B, C makes A's next point to C.
    for (Node** link = &servants.head; *link != nullptr; link = &(*link)->next) {
        if ((*link)->entry.objectId != objectId) continue;
        Node* node = *link;
        *link = node->next;
        delete node;
        return 1;
    }
    return 0;
}
