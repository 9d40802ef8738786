/*
 * Holds one way to a device's broker over an IEEE 1284.4 channel and turns it into a profile body
 * and back. A received body goes from the factory's create to decode, which reads the fields and
 * lets MarkedObjectKey sort the key; body() writes the same fields back. The public constructors
 * only choose how the key is held and end in the private one, which also gives the base the
 * connection key.
 */
#include "broker/transport/usb/dot4iop_profile.h"

#include "broker/transport/usb/usb_protocol_name.h"

namespace {
qv::ClassMarker dot4ProfileMarker;

constexpr ObjectKeyMark kDot4KeyMark{kDot4ProtocolMark, kDot4ProtocolMarkLength};
} // namespace

// The connection key carries both name and number because a match on either, with the same
// identity, shares a record: number 1 under two names is one connection.
_Dot4IOP_Profile::_Dot4IOP_Profile(const UsbIdentity& identity, const _Nembro_String& channelName,
                                   uint8_t channelNumber, const MarkedObjectKey& key)
    : _UsbFamilyProfile(kDot4ProfileTag, Dot4ConnectionKey{identity, channelName, channelNumber}, key),
      identity_(identity), channelName_(channelName), channelNumber_(channelNumber)
{
}

_Dot4IOP_Profile::_Dot4IOP_Profile(const UsbIdentity& identity, const _Nembro_String& channelName,
                                   uint8_t channelNumber, const _IOP_OctetSeq& objectKey)
    : _Dot4IOP_Profile(identity, channelName, channelNumber, MarkedObjectKey::asReceived(kDot4KeyMark, objectKey))
{
}

_Dot4IOP_Profile::_Dot4IOP_Profile(const UsbIdentity& identity, const _Nembro_String& channelName,
                                   uint8_t channelNumber, const _Nembro_String& instanceId,
                                   const _Nembro_String& objectId)
    : _Dot4IOP_Profile(identity, channelName, channelNumber,
                       MarkedObjectKey::fromIdentifiers(kDot4KeyMark, instanceId, objectId))
{
}

_Dot4IOP_Profile* _Dot4IOP_Profile::decode(const _IOP_OctetSeq& body)
{
    _IOP_EncapsInStream in(body);
    if (!readUsbFamilyVersion(in)) return nullptr;
    UsbIdentity identity;
    _Nembro_String channelName;
    uint8_t channelNumber = 0;
    _IOP_OctetSeq key;
    // The read order is the wire order, so a change here needs the same change in body().
    if (!readUsbIdentity(in, &identity) || !in.read(channelName) || !in.read_octet(&channelNumber) ||
        !key.unmarshal(in))
        return nullptr;
    return usable(new (std::nothrow) _Dot4IOP_Profile(identity, channelName, channelNumber,
                                                      MarkedObjectKey::fromReceived(kDot4KeyMark, key)));
}

_IOP_OctetSeq _Dot4IOP_Profile::body() const
{
    return encodeBody([this](_IOP_EncapsOutStream& out) {
        _Nembro_String name = channelName_;
        return writeUsbIdentity(out, identity_) && out.write(name) && out.write_octet(channelNumber_);
    });
}

void* _Dot4IOP_Profile::_castById(qv::ClassId id) { return id == classId() ? this : _GIOP_Profile::_castById(id); }

qv::ClassId _Dot4IOP_Profile::classId() { return qv::ClassIdOf(dot4ProfileMarker); }

_Dot4IOP_Profile* _Dot4IOP_Profile::narrow(const _IOP_Profile& profile)
{
    if (!profile.valid()) return nullptr;
    // The cast back from void* holds because _castById returns `this` of this very class for this
    // id.
    return static_cast<_Dot4IOP_Profile*>(profile->_castById(classId()));
}

_IOP_ProfileBase* _Dot4IOP_ProfileFactory::create(ULONG, const _IOP_OctetSeq& body)
{
    return _Dot4IOP_Profile::decode(body);
}
