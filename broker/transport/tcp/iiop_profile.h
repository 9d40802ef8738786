// A reference's way to an object over TCP (tag 0): the host and port of the
// object's broker, held in the connection record shared by every profile that
// names the same end point, and the object key. A key in the broker's own
// form is kept as its two identifiers and rebuilt from them; any other key is
// kept as received.
#pragma once

#include <cstdint>

#include "broker/transport/reference/giop_profile.h"
#include "broker/transport/reference/iop_profile_factory.h"
#include "broker/transport/tcp/iiop_connection_table.h"

inline constexpr ULONG kIiopProfileTag = 0;

class _IIOP_Profile : public _GIOP_Profile {
public:
    enum KeyKind : int32_t { ReceivedKey = 0, BrokerKey = 1 };

    // Key kind 0: `objectKey` kept as it is. The connection record of (host,
    // port) is found or made; connection() tells whether that succeeded.
    _IIOP_Profile(const _Nembro_String& host, uint16_t port, const _IOP_OctetSeq& objectKey);
    // Key kind 1: the key is built from the two identifiers when asked for.
    _IIOP_Profile(const _Nembro_String& host, uint16_t port, const _Nembro_String& instanceId,
                  const _Nembro_String& objectId);
    // Gives up the profile's count on its connection record; the record's
    // last count shuts its client down.
    ~_IIOP_Profile() override;

    // A handle on a new kind-1 profile (the server side's own references);
    // nil when no memory is left for it or its connection record.
    static _IOP_Profile make(const _Nembro_String& host, uint16_t port, const _Nembro_String& instanceId,
                             const _Nembro_String& objectId);

    // Version 1.0, the host string, the port and the object key in an
    // encapsulation; empty when a write fails.
    _IOP_OctetSeq body() const override;
    // The shared connection record's client, or null.
    _Nembro_Transport_RPC_Client* client() override;
    // Drops the record's client, for every profile that shares the record.
    void reset() override;
    // Itself for the IIOP class id, else the GIOP profile's answer.
    void* _castById(qv::ClassId id) override;
    _Nembro_String instance_id() const override { return instanceId_; }
    _Nembro_String object_id() const override { return objectId_; }
    // Kind 0: the stored key; kind 1: the broker's key form; empty when it
    // cannot be built.
    _IOP_OctetSeq object_key() const override;

    _Nembro_String host() const;
    uint16_t port() const;
    // Stores `client` in the connection record, taking over the caller's
    // reference (see IiopConnectionTable::set_client).
    void set_client(_Nembro_Transport_RPC_Client* client);
    int32_t key_kind() const { return keyKind_; }
    // The shared record; null when none could be made.
    IiopConnection* connection() const { return connection_; }

    static qv::ClassId classId();
    // The handle's profile as an IIOP profile; null for the nil handle and
    // for profiles of other classes.
    static _IIOP_Profile* narrow(const _IOP_Profile& profile);

private:
    IiopConnection* connection_;
    int32_t keyKind_;
    _Nembro_String instanceId_;
    _Nembro_String objectId_;
    _IOP_OctetSeq objectKey_;
};

// Decodes tag-0 bodies; registers itself under tag 0 while it lives.
class _IIOP_ProfileFactory : public _IOP_ProfileFactory {
public:
    _IIOP_ProfileFactory() : _IOP_ProfileFactory(kIiopProfileTag) {}
    // A new profile, or null for a body that is not version 1.0 or cannot be
    // read, or when no memory is left.
    _IOP_ProfileBase* create(ULONG tag, const _IOP_OctetSeq& body) override;
};
