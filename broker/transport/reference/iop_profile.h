// The counted handle through which everybody holds a profile: one reference
// per handle, or the nil handle. Handles compare by profile object, never by
// content.
#pragma once

#include <cstdint>

#include "broker/transport/reference/iop_profile_base.h"

class _IOP_Profile {
public:
    // The nil handle.
    _IOP_Profile() = default;
    // Holds `profile`, adding a reference; null gives the nil handle.
    explicit _IOP_Profile(_IOP_ProfileBase* profile);
    _IOP_Profile(const _IOP_Profile& other) : _IOP_Profile(other.profile_) {}
    // References the new profile before releasing the old one, so
    // self-assignment is safe.
    _IOP_Profile& operator=(const _IOP_Profile& other);
    ~_IOP_Profile();

    // A handle that takes over the caller's reference on `profile` (as a
    // factory or a constructor hands it out) without adding one.
    static _IOP_Profile adopt(_IOP_ProfileBase* profile);

    // The profile for `tag` and `body`, made by the factory registered for the
    // tag or else by the default factory; nil when the factory refuses the body.
    static _IOP_Profile create(ULONG tag, const _IOP_OctetSeq& body);

    int32_t valid() const { return profile_ != nullptr ? 1 : 0; }
    _IOP_ProfileBase* get() const { return profile_; }
    _IOP_ProfileBase* operator->() const { return profile_; }

    // The profile's tag and operations; only on a valid handle.
    ULONG tag() const { return profile_->tag(); }
    _IOP_OctetSeq body() const { return profile_->body(); }
    _Nembro_Transport_RPC_Client* client() const { return profile_->client(); }
    void reset() const { profile_->reset(); }

    // The same profile object (two nil handles are equal).
    friend bool operator==(const _IOP_Profile& a, const _IOP_Profile& b) { return a.profile_ == b.profile_; }
    friend bool operator!=(const _IOP_Profile& a, const _IOP_Profile& b) { return a.profile_ != b.profile_; }

private:
    _IOP_ProfileBase* profile_ = nullptr;
};
