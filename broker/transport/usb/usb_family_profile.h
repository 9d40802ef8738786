// What the USB and the IEEE 1284.4 profiles have in common: a connection
// record shared through their table, which carries only the bound client,
// and an object key in the broker's form under the class's own mark or kept
// as received. Each profile keeps its own naming data, so a reference
// marshalled again carries exactly what it was read with.
#pragma once

#include "broker/transport/cdr/iop_encaps_in_stream.h"
#include "broker/transport/cdr/iop_encaps_out_stream.h"
#include "broker/transport/reference/giop_profile.h"
#include "broker/transport/reference/shared_connection_table.h"
#include "broker/transport/transport_limits.h"
#include "broker/transport/usb/marked_object_key.h"

// The only body version either class reads or writes.
inline constexpr uint8_t kUsbFamilyVersionMajor = 1;
inline constexpr uint8_t kUsbFamilyVersionMinor = 0;

// 1 when the body's first two octets are the version 1.0.
inline int readUsbFamilyVersion(_IOP_EncapsInStream& in)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    return in.read_octet(&major) && in.read_octet(&minor) && major == kUsbFamilyVersionMajor &&
           minor == kUsbFamilyVersionMinor;
}

template <class Key>
class _UsbFamilyProfile : public _GIOP_Profile {
public:
    using Table = SharedConnectionTable<Key>;

    // Gives up the profile's count on its record.
    ~_UsbFamilyProfile() override
    {
        if (connection_ != nullptr) Table::release(connection_);
    }

    // The shared record's client, or null.
    _Nembro_Transport_RPC_Client* client() override
    {
        return connection_ != nullptr ? Table::client(connection_) : nullptr;
    }
    // Drops the record's client, for every profile that shares the record.
    void reset() override
    {
        if (connection_ != nullptr) Table::reset(connection_);
    }
    _Nembro_String instance_id() const override { return key_.instance_id(); }
    _Nembro_String object_id() const override { return key_.object_id(); }
    // Kind 0: the stored key; kind 1: the broker form; empty when it cannot
    // be built.
    _IOP_OctetSeq object_key() const override { return key_.key(); }

    // Stores `client` in the record, taking over the caller's reference
    // (see SharedConnectionTable::set_client); without a record it is given
    // back.
    void set_client(_Nembro_Transport_RPC_Client* client)
    {
        if (connection_ != nullptr) {
            Table::set_client(connection_, client);
        } else if (client != nullptr) {
            client->_release();
        }
    }
    int32_t key_kind() const { return key_.kind(); }
    // The shared record; null when none could be made.
    SharedConnection<Key>* connection() const { return connection_; }

    // A profile whose record could not be made is of no use: it is freed and
    // null is the answer.
    template <class Profile>
    static Profile* usable(Profile* profile)
    {
        if (profile != nullptr && profile->connection() == nullptr) {
            profile->_release();
            return nullptr;
        }
        return profile;
    }

protected:
    _UsbFamilyProfile(ULONG tag, const Key& key, const MarkedObjectKey& objectKey)
        : _GIOP_Profile(tag), connection_(Table::find_or_create(key)), key_(objectKey)
    {
    }

    // The encapsulated body: version 1.0, the class's own fields written by
    // `writeFields`, then the object key; empty after the first failed write,
    // and for a broker key that cannot be built (a body naming no object must
    // not leave).
    template <class WriteFields>
    _IOP_OctetSeq encodeBody(WriteFields writeFields) const
    {
        const _IOP_OctetSeq objectKey = key_.key();
        if (key_.kind() == MarkedObjectKey::BrokerKey && objectKey.length() == 0) return {};
        _IOP_EncapsOutStream out(kSequenceStreamInitialSize);
        if (!out.write_octet(kUsbFamilyVersionMajor) || !out.write_octet(kUsbFamilyVersionMinor) ||
            !writeFields(out) || !objectKey.marshal(out))
            return {};
        return out.to_octet_seq();
    }

private:
    SharedConnection<Key>* connection_;
    MarkedObjectKey key_;
};
