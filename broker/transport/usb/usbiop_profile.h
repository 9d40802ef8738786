// A reference's way to an object on a locally attached USB device (tag
// 0xFFFFFFFF): the device's three identity strings, the USB interfaces on
// which its broker listens, and the object key.
#pragma once

#include "broker/core/ms_seq.h"
#include "broker/transport/reference/iop_profile_factory.h"
#include "broker/transport/usb/usb_connection_table.h"
#include "broker/transport/usb/usb_family_profile.h"
#include "broker/transport/usb/usb_listening_point.h"

inline constexpr ULONG kUsbProfileTag = 0xFFFFFFFF;

using UsbListeningPoints = MS_Seq<UsbIOP::ListeningPoint>;

class _UsbIOP_Profile : public _UsbFamilyProfile<UsbConnectionKey> {
public:
    enum KeyKind : int32_t { ReceivedKey = MarkedObjectKey::ReceivedKey, BrokerKey = MarkedObjectKey::BrokerKey };

    // Key kind 0: `objectKey` kept as it is.
    _UsbIOP_Profile(const UsbIdentity& identity, const UsbListeningPoints& points, const _IOP_OctetSeq& objectKey);
    // Key kind 1: the key is built from the two identifiers when asked for.
    _UsbIOP_Profile(const UsbIdentity& identity, const UsbListeningPoints& points, const _Nembro_String& instanceId,
                    const _Nembro_String& objectId);

    // A handle on a new kind-1 profile (the server side's own references);
    // nil when no memory is left for it or its connection record.
    static _IOP_Profile make(const UsbIdentity& identity, const UsbListeningPoints& points,
                             const _Nembro_String& instanceId, const _Nembro_String& objectId);
    // Decodes a tag-0xFFFFFFFF body: a new profile, or null for a body that is
    // not version 1.0 or cannot be read whole, or when no memory is left.
    static _UsbIOP_Profile* decode(const _IOP_OctetSeq& body);

    // Version 1.0, the identities, the listening points and the key in an
    // encapsulation; empty when a write fails.
    _IOP_OctetSeq body() const override;
    // Itself for the USB class id, else the GIOP profile's answer.
    void* _castById(qv::ClassId id) override;

    const UsbIdentity& identity() const { return identity_; }
    // Copies, in the order received.
    UsbListeningPoints listening_points() const { return points_; }

    static qv::ClassId classId();
    // The handle's profile as a USB profile; null for the nil handle and for
    // profiles of other classes.
    static _UsbIOP_Profile* narrow(const _IOP_Profile& profile);

private:
    _UsbIOP_Profile(const UsbIdentity& identity, const UsbListeningPoints& points, const MarkedObjectKey& key);

    UsbIdentity identity_;
    UsbListeningPoints points_;
};

// Decodes tag-0xFFFFFFFF bodies; registers itself under that tag while it lives.
class _UsbIOP_ProfileFactory : public _IOP_ProfileFactory {
public:
    _UsbIOP_ProfileFactory() : _IOP_ProfileFactory(kUsbProfileTag) {}
    _IOP_ProfileBase* create(ULONG tag, const _IOP_OctetSeq& body) override;
};
