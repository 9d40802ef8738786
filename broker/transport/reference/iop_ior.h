// The shared record behind every object reference: the interface's repository
// id, the profiles through which the object is reached, what the reference is
// bound through once called, and the identifiers by which the broker knows
// its own objects. References that carry the same profiles share one record.
// Counts and the search for a record change under one process-wide lock,
// which may be held while the profile lock is taken, never the other way.
#pragma once

#include <atomic>
#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/core/type_ref.h"
#include "broker/transport/os/os_memory.h"
#include "broker/transport/os/os_mutex.h"
#include "broker/transport/reference/iop_profile.h"
#include "broker/transport/reference/iop_profile_iter.h"
#include "broker/transport/reference/iop_profile_list.h"

class _Nembro_Transport_InStream;
class _Nembro_Transport_OutStream;
class _Nembro_Transport_RPC_Client;
class _Nembro_ServantBinding;

class _IOP_IOR : public BrokerAllocated {
public:
    _IOP_IOR(const _IOP_IOR&) = delete;
    _IOP_IOR& operator=(const _IOP_IOR&) = delete;

    // A record carrying exactly these profiles, with a type id equal to
    // `typeId` or either of them nil: an existing one with one more reference,
    // else a new one (count 1). Null for an empty list or without memory.
    static _IOP_IOR* find_or_create(const _Nembro_String& typeId, const _IOP_ProfileList& profiles);
    // 1 when a and b are one list, or hold the same profile objects.
    static int32_t equal_profiles(const _IOP_ProfileList& a, const _IOP_ProfileList& b);

    // One more holder, under the record lock.
    void _add_ref();
    // One holder fewer; the last one takes the record out of its profiles'
    // record lists under the lock and destroys it after giving the lock up.
    void _release();
    int32_t _ref_count() const { return count_.load(std::memory_order_relaxed); }

    // The bound client (null when unbound). set_client references the new one
    // before releasing the old, so setting the held client keeps it alive. No
    // lock: the calling thread binds.
    _Nembro_Transport_RPC_Client* client() const { return client_; }
    void set_client(_Nembro_Transport_RPC_Client* client);
    _IOP_Profile bound_profile() const { return boundProfile_; }
    void set_bound_profile(const _IOP_Profile& profile) { boundProfile_ = profile; }
    // The identifiers by which the broker knows its own objects. Every reader
    // of the same reference text sets them on the shared record, so they are
    // read and set under the record lock: a string's body is swapped without
    // a lock of its own, and two unguarded swaps would free one body twice.
    _Nembro_String instance_id() const;
    _Nembro_String object_id() const;
    void set_instance_id(const _Nembro_String& id);
    void set_object_id(const _Nembro_String& id);
    const _Nembro_String& type_id() const { return typeId_; }
    // The in-process servant's binding; nothing in this system sets one.
    _Nembro_ServantBinding* servant_binding() const { return servantBinding_; }

    const _IOP_ProfileList& profiles() const { return profiles_; }
    // Walks over every profile, or over those of one tag.
    _IOP_ProfileIter all_profiles() { return _IOP_ProfileIter(&profiles_, 1, 0); }
    _IOP_ProfileIter profiles_with_tag(ULONG tag) { return _IOP_ProfileIter(&profiles_, 0, tag); }

    // Writes the reference (null: the nil reference): the type id (the static
    // type's repository id when the record has none and the type is an object
    // reference type), the profile count, then each tag and body. 0 at the
    // first failed write, what was written staying in the stream.
    static int marshal(_Nembro_Transport_OutStream& out, const _IOP_IOR* record, const _Nembro_TypeRef& staticType);
    // Reads a reference into *place, which the caller emptied: a record with
    // the first profile's identifiers, or null for a reference without
    // profiles (the nil reference). 0, with *place null and every profile made
    // so far released, when a field cannot be read, a profile not be made or
    // no memory is left for the record.
    static int unmarshal(_Nembro_Transport_InStream& in, _IOP_IOR** place);

    // "IOR:" and the upper-case hexadecimal of the reference's encapsulation;
    // 0 with `out` unchanged when it cannot be written.
    static int to_string(_Nembro_String& out, const _IOP_IOR* record, const _Nembro_TypeRef& staticType);
    // Reads "IOR:" text (prefix case-sensitive, digits in either case, a
    // non-digit counting as 0, an unpaired last digit ignored) into *place as
    // unmarshal does; 0 for text that is not such a reference.
    static int from_string(const _Nembro_String& text, _IOP_IOR** place);

    // The record lock; made and unmade by the module callback below, and a
    // no-op lock while it is not made.
    static MSD_Mutex& iorLock();

private:
    _IOP_IOR(const _Nembro_String& typeId, const _IOP_ProfileList& profiles);
    ~_IOP_IOR();
    // Takes the record out of its profiles' record lists; under iorLock.
    void leaveProfiles();

    std::atomic<int32_t> count_{1};
    _Nembro_String typeId_;
    _IOP_ProfileList profiles_;
    _IOP_Profile boundProfile_;
    _Nembro_String instanceId_;
    _Nembro_String objectId_;
    _Nembro_Transport_RPC_Client* client_ = nullptr;
    _Nembro_ServantBinding* servantBinding_ = nullptr;
};

// Module start-up callback: phase 0 makes the record lock, phase 1 unmakes it.
void iorLockModuleCallback(int32_t phase);
