// The process's transports, newest first, which binding tries in turn. A
// walk keeps its own cursor, so that two threads binding at once never move
// each other's place. Registrations happen at start-up and shutdown only.
#pragma once

#include <cstdint>

#include "broker/transport/framework/nembro_transport_info.h"
#include "broker/transport/os/os_memory.h"

class TransportRegistry {
public:
    struct Node : BrokerAllocated {
        _Nembro_Transport_Info* info = nullptr;
        Node* next = nullptr;
    };
    // A place in one walk over the registry.
    struct Cursor {
        const Node* node = nullptr;
    };

    TransportRegistry(const TransportRegistry&) = delete;
    TransportRegistry& operator=(const TransportRegistry&) = delete;
    // Frees the nodes (not the descriptors) and marks the registry destroyed.
    ~TransportRegistry();

    // The registry, made on first use and destroyed at exit.
    static TransportRegistry& instance();
    // True once the registry has been destroyed at exit.
    static bool destroyed();

    // Sets `cursor` to the newest descriptor.
    void reset(Cursor& cursor) const { cursor.node = head_; }
    // The descriptor at `cursor`, which then advances; null at the end.
    _Nembro_Transport_Info* next(Cursor& cursor) const;

    // Puts `info` at the head; 0 when a descriptor of the same protocol name
    // is present or no node can be had.
    int add(_Nembro_Transport_Info* info);
    // Unlinks the first descriptor of the same protocol name, which is not
    // deleted; 0 when there is none.
    int remove(_Nembro_Transport_Info* info);

private:
    TransportRegistry();

    Node* head_ = nullptr;
};

// add under the registry mutex; 0 for a null descriptor and once the
// registry is destroyed.
int registerTransport(_Nembro_Transport_Info* info);
// remove under the registry mutex; 1, or 0 for a null descriptor and once
// the registry is destroyed.
int unregisterTransport(_Nembro_Transport_Info* info);

// A transport's registration while its module runs: it owns the descriptor,
// registers it on construction, and unregisters and deletes it on destruction.
class TransportRegistration : public BrokerAllocated {
public:
    explicit TransportRegistration(_Nembro_Transport_Info* info);
    ~TransportRegistration();
    TransportRegistration(const TransportRegistration&) = delete;
    TransportRegistration& operator=(const TransportRegistration&) = delete;

    // 1 when the registry accepted the descriptor.
    int registered() const { return registered_; }
    const _Nembro_String& protocol_name() const { return name_; }

private:
    _Nembro_Transport_Info* info_;
    _Nembro_String name_;
    int registered_;
};
