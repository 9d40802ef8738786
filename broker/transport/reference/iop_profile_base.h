// Root of every profile: one transport address of an object, known on the
// wire by its tag. Counts of all profiles change under one process-wide lock,
// so that a shared profile found in a table cannot be freed between the
// look-up and the count taken on it.
#pragma once

#include <atomic>
#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/core/tx_type.h"
#include "broker/transport/cdr/iop_octet_seq.h"
#include "broker/transport/os/os_memory.h"
#include "broker/transport/os/os_mutex.h"
#include "broker/transport/reference/zolk_list.h"
#include "platform/windows_types.h"

class _Nembro_Transport_RPC_Client;

class _IOP_ProfileBase : public BrokerAllocated {
public:
    _IOP_ProfileBase(const _IOP_ProfileBase&) = delete;
    _IOP_ProfileBase& operator=(const _IOP_ProfileBase&) = delete;

    // The encoded body that follows the tag in a reference; empty when it
    // cannot be produced.
    virtual _IOP_OctetSeq body() const = 0;
    // The transport client of the connection the profile is bound to, or null.
    virtual _Nembro_Transport_RPC_Client* client() = 0;
    // Drops the profile's connection, so that the next bind makes a new one.
    virtual void reset() = 0;
    // The profile itself when `id` is its class's id (or a base's that the
    // class answers for), else null.
    virtual void* _castById(qv::ClassId id) = 0;
    // The broker instance and object that the profile's key names; nil for a
    // profile that carries none.
    virtual _Nembro_String instance_id() const;
    virtual _Nembro_String object_id() const;
    // Runs under the profile lock (from _release): must not take it again.
    virtual ~_IOP_ProfileBase();

    // One more holder, under the profile lock.
    void _add_ref();
    // One holder fewer; the last one destroys the profile while the lock is
    // still held.
    void _release();

    ULONG tag() const { return tag_; }
    int32_t _ref_count() const { return count_.load(std::memory_order_relaxed); }
    // The reference records whose profile lists hold this profile; kept by the
    // records under their own lock, never by the profile.
    ZOLK_ListNC<void*>& records() { return records_; }

    // The process-wide profile lock; made and unmade by the module callback
    // below, and a no-op lock while it is not made.
    static MSD_Mutex& profileLock();

protected:
    // Count 1, for the caller that made the profile.
    explicit _IOP_ProfileBase(ULONG tag) : tag_(tag) {}

private:
    std::atomic<int32_t> count_{1};
    ULONG tag_;
    ZOLK_ListNC<void*> records_;
};

// Module start-up callback: phase 0 makes the profile lock, phase 1 unmakes it.
void profileLockModuleCallback(int32_t phase);
