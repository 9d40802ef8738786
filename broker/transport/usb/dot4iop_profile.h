// A reference's way to an object through an IEEE 1284.4 channel of a locally
// attached device (tag 0xFFFFFFD4): the device's three identity strings, the
// channel's name and number, and the object key.
#pragma once

#include "broker/transport/reference/iop_profile_factory.h"
#include "broker/transport/usb/usb_connection_table.h"
#include "broker/transport/usb/usb_family_profile.h"

inline constexpr ULONG kDot4ProfileTag = 0xFFFFFFD4;

class _Dot4IOP_Profile : public _UsbFamilyProfile<Dot4ConnectionKey> {
public:
    enum KeyKind : int32_t { ReceivedKey = MarkedObjectKey::ReceivedKey, BrokerKey = MarkedObjectKey::BrokerKey };

    // Key kind 0: `objectKey` kept as it is.
    _Dot4IOP_Profile(const UsbIdentity& identity, const _Nembro_String& channelName, uint8_t channelNumber,
                     const _IOP_OctetSeq& objectKey);
    // Key kind 1: the key is built from the two identifiers when asked for.
    _Dot4IOP_Profile(const UsbIdentity& identity, const _Nembro_String& channelName, uint8_t channelNumber,
                     const _Nembro_String& instanceId, const _Nembro_String& objectId);

    // Decodes a tag-0xFFFFFFD4 body: a new profile, or null for a body that
    // is not version 1.0 or cannot be read whole, or when no memory is left.
    static _Dot4IOP_Profile* decode(const _IOP_OctetSeq& body);

    // Version 1.0, the identities, the channel name and number and the key in
    // an encapsulation; empty when a write fails.
    _IOP_OctetSeq body() const override;
    // Itself for the IEEE 1284.4 class id, else the GIOP profile's answer.
    void* _castById(qv::ClassId id) override;

    const UsbIdentity& identity() const { return identity_; }
    _Nembro_String channel_name() const { return channelName_; }
    uint8_t channel_number() const { return channelNumber_; }

    static qv::ClassId classId();
    // The handle's profile as an IEEE 1284.4 profile; null for the nil handle
    // and for profiles of other classes.
    static _Dot4IOP_Profile* narrow(const _IOP_Profile& profile);

private:
    _Dot4IOP_Profile(const UsbIdentity& identity, const _Nembro_String& channelName, uint8_t channelNumber,
                     const MarkedObjectKey& key);

    UsbIdentity identity_;
    _Nembro_String channelName_;
    uint8_t channelNumber_;
};

// Decodes tag-0xFFFFFFD4 bodies; registers itself under that tag while it lives.
class _Dot4IOP_ProfileFactory : public _IOP_ProfileFactory {
public:
    _Dot4IOP_ProfileFactory() : _IOP_ProfileFactory(kDot4ProfileTag) {}
    _IOP_ProfileBase* create(ULONG tag, const _IOP_OctetSeq& body) override;
};
