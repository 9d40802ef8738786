/*
 * Builds USB profiles from an object key, from two identifiers or from a received body, and turns
 * them back into a body. The ways of building one differ only in how they make the
 * MarkedObjectKey; they meet in the private constructor. body writes identity, point count and
 * points in the order in which decode reads them, so a change to one needs the same change in the
 * other. The class id ties _castById and narrow together, which is how a general profile handle is
 * recognised as a USB one.
 */
#include "broker/transport/usb/usbiop_profile.h"

#include "broker/transport/usb/usb_protocol_name.h"

namespace {
qv::ClassMarker usbProfileMarker;

constexpr ObjectKeyMark kUsbKeyMark{kUsbProtocolMark, kUsbProtocolMarkLength};
} // namespace

// The identity is used twice: as the base's connection key and as the member that body writes out.
_UsbIOP_Profile::_UsbIOP_Profile(const UsbIdentity& identity, const UsbListeningPoints& points,
                                 const MarkedObjectKey& key)
    : _UsbFamilyProfile(kUsbProfileTag, UsbConnectionKey{identity}, key), identity_(identity), points_(points)
{
}

_UsbIOP_Profile::_UsbIOP_Profile(const UsbIdentity& identity, const UsbListeningPoints& points,
                                 const _IOP_OctetSeq& objectKey)
    : _UsbIOP_Profile(identity, points, MarkedObjectKey::asReceived(kUsbKeyMark, objectKey))
{
}

_UsbIOP_Profile::_UsbIOP_Profile(const UsbIdentity& identity, const UsbListeningPoints& points,
                                 const _Nembro_String& instanceId, const _Nembro_String& objectId)
    : _UsbIOP_Profile(identity, points, MarkedObjectKey::fromIdentifiers(kUsbKeyMark, instanceId, objectId))
{
}

_IOP_Profile _UsbIOP_Profile::make(const UsbIdentity& identity, const UsbListeningPoints& points,
                                   const _Nembro_String& instanceId, const _Nembro_String& objectId)
{
    // When new fails, the null passes through and the result is a nil handle, which callers find
    // with valid().
    return _IOP_Profile::adopt(usable(new (std::nothrow) _UsbIOP_Profile(identity, points, instanceId, objectId)));
}

_UsbIOP_Profile* _UsbIOP_Profile::decode(const _IOP_OctetSeq& body)
{
    _IOP_EncapsInStream in(body);
    if (!readUsbFamilyVersion(in)) return nullptr;
    UsbIdentity identity;
    uint32_t count = 0;
    if (!readUsbIdentity(in, &identity) || !in.read_ulong(&count)) return nullptr;
    // Each point takes three octets: a count beyond what is left is refused
    // before anything is allocated for it.
    uint32_t left = 0;
    // Dividing avoids the overflow of count * 3: 0x55555556 * 3 would wrap to 2 and pass. With 10
    // octets left, 10 / 3 allows 3 points and a count of 4 is refused.
    if (!in.octets_left(&left) || count > left / 3) return nullptr;
    UsbListeningPoints points;
    for (uint32_t i = 0; i < count; ++i) {
        UsbIOP::ListeningPoint point;
        // One failed read or append refuses the whole body; no profile with only some of its
        // points is returned.
        if (!in.read_octet(&point.interfaceClass) || !in.read_octet(&point.subclass) ||
            !in.read_octet(&point.protocol) || points.append(point) == UsbListeningPoints::kNoIndex)
            return nullptr;
    }
    _IOP_OctetSeq key;
    if (!key.unmarshal(in)) return nullptr;
    // Unlike the constructor that takes octets, this uses fromReceived, so a key in the broker's
    // marked form can come out as BrokerKey.
    return usable(new (std::nothrow) _UsbIOP_Profile(identity, points, MarkedObjectKey::fromReceived(kUsbKeyMark, key)));
}

_IOP_OctetSeq _UsbIOP_Profile::body() const
{
    // Writes only the middle of the body; the version and the key are not written by this
    // callback. Returning 0 reports a failed write.
    return encodeBody([this](_IOP_EncapsOutStream& out) {
        if (!writeUsbIdentity(out, identity_) || !out.write_ulong(points_.length())) return 0;
        for (uint32_t i = 0; i < points_.length(); ++i) {
            const UsbIOP::ListeningPoint& point = points_[i];
            if (!out.write_octet(point.interfaceClass) || !out.write_octet(point.subclass) ||
                !out.write_octet(point.protocol))
                return 0;
        }
        return 1;
    });
}

void* _UsbIOP_Profile::_castById(qv::ClassId id) { return id == classId() ? this : _GIOP_Profile::_castById(id); }

qv::ClassId _UsbIOP_Profile::classId() { return qv::ClassIdOf(usbProfileMarker); }

_UsbIOP_Profile* _UsbIOP_Profile::narrow(const _IOP_Profile& profile)
{
    if (!profile.valid()) return nullptr;
    // The cast from void* is right because _castById answers this id with `this` of exactly this
    // class. No reference is added, so the pointer is good only while the profile is held
    // elsewhere.
    return static_cast<_UsbIOP_Profile*>(profile->_castById(classId()));
}

_IOP_ProfileBase* _UsbIOP_ProfileFactory::create(ULONG, const _IOP_OctetSeq& body)
{
    return _UsbIOP_Profile::decode(body);
}
