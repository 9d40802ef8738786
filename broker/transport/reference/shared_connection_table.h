// A process-wide table through which the profiles that name one device
// channel share one connection record, so that the first bind serves every
// later reference to it and a reset through one profile drops the client for
// all. `Key` gives the values a record is found by, `Key::matches`, the
// table's rule for "same channel", and `Key::kShutDownOnLastRelease`, whether
// the last release shuts the held client down. Records, counts and clients change under
// the table's lock: profiles are made and released on any host thread.
#pragma once

#include <cstdint>

#include "broker/core/module_init.h"
#include "broker/transport/framework/nembro_transport_rpc_client.h"
#include "broker/transport/os/os_memory.h"
#include "broker/transport/os/os_mutex.h"

template <class Key>
struct SharedConnection : BrokerAllocated {
    int32_t count = 1;
    // Null until a bind stores one; the record holds one reference on it.
    _Nembro_Transport_RPC_Client* client = nullptr;
    Key key;
};

template <class Key>
class SharedConnectionTable {
public:
    using Record = SharedConnection<Key>;

    // The first record matching `key` with one more count, or a new one
    // (count 1, no client) at the head; null when no memory is left.
    static Record* find_or_create(const Key& key)
    {
        State& t = state();
        MSD_MutexGuard guard(&t.mutex);
        for (Node* node = t.head; node != nullptr; node = node->next) {
            if (Key::matches(node->record->key, key)) {
                ++node->record->count;
                return node->record;
            }
        }
        auto* record = new (std::nothrow) Record;
        auto* node = new (std::nothrow) Node;
        if (record == nullptr || node == nullptr) {
            delete record;
            delete node;
            return nullptr;
        }
        record->key = key;
        node->record = record;
        node->next = t.head;
        t.head = node;
        t.alive = true;
        return record;
    }

    // The record's client (no reference added for the caller), or null.
    static _Nembro_Transport_RPC_Client* client(Record* record)
    {
        MSD_MutexGuard guard(&state().mutex);
        return record->client;
    }

    // Stores `client`, taking over the caller's reference. A different client
    // held before is released; the same one keeps the record's single
    // reference and the caller's surplus one is given back.
    static void set_client(Record* record, _Nembro_Transport_RPC_Client* client)
    {
        MSD_MutexGuard guard(&state().mutex);
        replace(record, client);
    }

    // Releases the held client and forgets it, so the next bind opens afresh.
    static void reset(Record* record)
    {
        MSD_MutexGuard guard(&state().mutex);
        replace(record, nullptr);
    }

    // One count fewer; the last one releases the held client (shut down first
    // where the key asks for it), takes the record out of the table while the
    // table is alive, and frees it.
    static void release(Record* record)
    {
        State& t = state();
        MSD_MutexGuard guard(&t.mutex);
        if (--record->count > 0) return;
        if (Key::kShutDownOnLastRelease && record->client != nullptr) record->client->shutdown();
        replace(record, nullptr);
        if (t.alive) {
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

    // Records in the table, for the tests of sharing.
    static uint32_t size()
    {
        State& t = state();
        MSD_MutexGuard guard(&t.mutex);
        uint32_t n = 0;
        for (Node* node = t.head; node != nullptr; node = node->next) ++n;
        return n;
    }

    // Module start-up callback: phase 1 frees every node (records still held
    // by profiles stay, outside any table) and marks the table gone; a later
    // profile starts a new table.
    static void moduleCallback(int32_t phase)
    {
        if (phase != _Nembro_ModuleInit::Shutdown) return;
        State& t = state();
        MSD_MutexGuard guard(&t.mutex);
        while (t.head != nullptr) {
            Node* gone = t.head;
            t.head = gone->next;
            delete gone;
        }
        t.alive = false;
    }

private:
    struct Node : BrokerAllocated {
        Record* record = nullptr;
        Node* next = nullptr;
    };
    struct State {
        State() { mutex.create(); }
        MSD_Mutex mutex;
        Node* head = nullptr;
        bool alive = false;
    };

    static State& state()
    {
        static State made;
        return made;
    }

    // Under the table lock.
    static void replace(Record* record, _Nembro_Transport_RPC_Client* client)
    {
        _Nembro_Transport_RPC_Client* held = record->client;
        record->client = client;
        if (held != nullptr) held->_release();
    }
};
