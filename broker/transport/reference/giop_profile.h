// The base of the profiles that carry a GIOP object key (TCP, USB, IEEE
// 1284.4): a client asks a bound profile for this class to learn whether it
// can carry GIOP, and then for the key to send.
#pragma once

#include "broker/transport/reference/iop_profile.h"
#include "broker/transport/reference/iop_profile_base.h"

class _GIOP_Profile : public _IOP_ProfileBase {
public:
    // The object key that a request to this profile's object carries; empty
    // when it cannot be built.
    virtual _IOP_OctetSeq object_key() const = 0;
    // Itself for the GIOP profile class id, else null; subclasses answer their
    // own id first and then ask this one.
    void* _castById(qv::ClassId id) override;

    static qv::ClassId classId();
    // The handle's profile as a GIOP profile; null for the nil handle and for
    // profiles of other classes.
    static _GIOP_Profile* narrow(const _IOP_Profile& profile);

protected:
    explicit _GIOP_Profile(ULONG tag) : _IOP_ProfileBase(tag) {}
};
