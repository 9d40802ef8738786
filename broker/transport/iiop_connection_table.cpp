/*
 * Keeps one counted connection record per host and port in a linked list, with one mutex covering
 * the list, the counts and the client pointers. find_or_create raises the count of a matching
 * record or links a new one at the head, and release undoes one such call. Nodes only point at
 * records and are freed separately, so shutdown can empty the list while records still in use live
 * on until their last release.
 */
#include "broker/transport/iiop_connection_table.h"

#include <cstdio>

#include "broker/core/module_init.h"
#include "broker/transport/nembro_transport_rpc_client.h"
#include "broker/transport/os/os_mutex.h"

namespace {
struct Node : BrokerAllocated {
    IIOP::ListenPoint key;
    IiopConnection* record = nullptr;
    Node* next = nullptr;
};

struct Table {
    Table() { mutex.create(); }
    MSD_Mutex mutex;
    Node* head = nullptr;
    bool alive = false;
};

Table& table()
{
    static Table state;
    return state;
}

// Under the table lock. The caller's surplus reference on a client equal to
// the held one is given back, so the record always owns exactly one.
void replaceClient(IiopConnection* record, _Nembro_Transport_RPC_Client* client)
{
    // Storing the client already held takes the same steps: the pointer stays as it is, and the
    // release turns the two references, the record's and the caller's, back into one.
    _Nembro_Transport_RPC_Client* held = record->client;
    record->client = client;
    if (held != nullptr) held->_release();
}
} // namespace

namespace IiopConnectionTable {

IiopConnection* find_or_create(const _Nembro_String& host, uint16_t port)
{
    Table& t = table();
    MSD_MutexGuard guard(&t.mutex);
    const IIOP::ListenPoint key{host, port};
    for (Node* node = t.head; node != nullptr; node = node->next) {
        if (node->key == key) {
            ++node->record->count;
            return node->record;
        }
    }
    auto* record = new (std::nothrow) IiopConnection;
    auto* node = new (std::nothrow) Node;
    // Either allocation may have failed alone; deleting a null pointer does nothing, so both are
    // deleted without asking which one it was.
    if (record == nullptr || node == nullptr) {
        delete record;
        delete node;
        return nullptr;
    }
    record->key = key;
    node->key = key;
    node->record = record;
    node->next = t.head;
    t.head = node;
    t.alive = true;
    return record;
}

_Nembro_Transport_RPC_Client* client(IiopConnection* record)
{
    MSD_MutexGuard guard(&table().mutex);
    return record->client;
}

void set_client(IiopConnection* record, _Nembro_Transport_RPC_Client* client)
{
    MSD_MutexGuard guard(&table().mutex);
    replaceClient(record, client);
}

void reset(IiopConnection* record)
{
    MSD_MutexGuard guard(&table().mutex);
    replaceClient(record, nullptr);
}

void release(IiopConnection* record)
{
    Table& t = table();
    MSD_MutexGuard guard(&t.mutex);
    if (--record->count > 0) return;
    if (record->client != nullptr) {
        record->client->shutdown();
        replaceClient(record, nullptr);
    }
    if (t.alive) {
        // Walks the links rather than the nodes, so unlinking the head needs no special case. A
        // record made before a shutdown has no node in a table started later, and the loop then
        // ends without a match.
        for (Node** link = &t.head; *link != nullptr; link = &(*link)->next) {
            if ((*link)->record == record) {
                Node* gone = *link;
                *link = gone->next;
                delete gone;
                break;
            }
        }
    }
    delete record;
}

uint32_t size()
{
    Table& t = table();
    MSD_MutexGuard guard(&t.mutex);
    uint32_t n = 0;
    for (Node* node = t.head; node != nullptr; node = node->next) ++n;
    return n;
}

} // namespace IiopConnectionTable

void iiopConnTableModuleCallback(int32_t phase)
{
    if (phase != _Nembro_ModuleInit::Shutdown) return;
    Table& t = table();
    {
        MSD_MutexGuard guard(&t.mutex);
        while (t.head != nullptr) {
            Node* gone = t.head;
            t.head = gone->next;
            delete gone;
        }
        t.alive = false;
    }
    std::fputs("table = 0\n", stdout);
}
