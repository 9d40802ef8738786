// One connection end point: the streams a message is written to and read
// from, and the sender mutex that keeps one outgoing message whole on it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "broker/core/tx_type.h"
#include "broker/transport/giop/giop_transport_in_stream.h"
#include "broker/transport/giop/giop_transport_out_stream.h"
#include "broker/transport/os/os_memory.h"
#include "broker/transport/os/os_mutex.h"

class _Nembro_Transport_RPC_Client;

class _Nembro_Transport_ListeningPoint : public BrokerAllocated {
public:
    // The transport that carries a connection: the scan job client names a
    // TCP connection by its end point and a USB one by its channel, and must
    // never take one for the other.
    enum TransportKind : int32_t { Tcp = 1, Usb = 2 };

    _Nembro_Transport_ListeningPoint(const _Nembro_Transport_ListeningPoint&) = delete;
    _Nembro_Transport_ListeningPoint& operator=(const _Nembro_Transport_ListeningPoint&) = delete;
    virtual ~_Nembro_Transport_ListeningPoint() = default;

    // Waits without time-out for the sender mutex.
    virtual void lock();
    virtual void unlock();
    // Deletes a stream from get_instream.
    virtual void release_instream(GIOP_Transport::InStream* in) = 0;
    // A new input stream on the connection, taken without locking; null when
    // none can be made.
    virtual GIOP_Transport::InStream* get_instream() = 0;
    // Flushes and deletes a stream from get_outstream, then unlocks; an
    // abandoned stream is not flushed.
    virtual void release_outstream(GIOP_Transport::OutStream* out) = 0;
    // Locks the end point and returns a new output stream on it; null when
    // none can be made (the end point is then unlocked again).
    virtual GIOP_Transport::OutStream* get_outstream() = 0;

    // How long a reply may take, from its send to its last octet: the
    // process's time-out scale, read once when the connection was made, so
    // that no call reads the environment again.
    std::chrono::milliseconds reply_wait() const { return replyWait_; }

    // The one client that reads this connection, with a reference for the
    // caller; null when none lives. Every reference bound to the connection
    // shares it, for the receive lock and the pending replies are the
    // client's: two clients on one connection would read each other's
    // replies and drop them.
    _Nembro_Transport_RPC_Client* shared_client();
    // Makes `client` (which holds this end point) the one shared_client
    // hands out; the slot holds no reference of its own.
    void share_client(_Nembro_Transport_RPC_Client* client);
    // Empties the slot when it holds `client`: the client is going, or was
    // shut down and must not be handed out again.
    void forget_client(const _Nembro_Transport_RPC_Client* client);

    // Called once by the connection's client when it shuts down: the
    // connection can carry no further message. A transport that lists its
    // connections ends this one and lets it go, so that a dead connection
    // lives no longer than its last holder; the default keeps it (a channel
    // that stays open until the broker shuts down).
    virtual void retire() {}

    // Which transport the connection belongs to.
    virtual TransportKind transport_kind() const = 0;
    // This connection as the class whose id `id` is, or null: the checked
    // way from here to a transport's own connection class.
    virtual void* _castById(qv::ClassId) { return nullptr; }

    void _add_ref();
    // The release that ends the last reference deletes the end point.
    void _release();
    int32_t _ref_count() const { return count_; }
    // Callers inside or waiting in lock; for diagnostics only.
    int32_t busy_count() const { return busy_.load(std::memory_order_relaxed); }

protected:
    // Count 0: every holder adds its own reference.
    _Nembro_Transport_ListeningPoint();

private:
    std::chrono::milliseconds replyWait_;
    // Under the clients' count lock, under which a client is also destroyed.
    _Nembro_Transport_RPC_Client* sharedClient_ = nullptr;
    MSD_Mutex sender_;
    MSD_Mutex countLock_;
    int32_t count_ = 0;
    std::atomic<int32_t> busy_{0};
};
