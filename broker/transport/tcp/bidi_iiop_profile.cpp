#include "broker/transport/tcp/bidi_iiop_profile.h"

#include "broker/transport/cdr/iop_encaps_in_stream.h"
#include "broker/transport/cdr/iop_encaps_out_stream.h"
#include "broker/transport/transport_limits.h"

namespace {
qv::ClassMarker bidiProfileMarker;

// A profile whose copy of the end points fell short is of no use: it is
// freed and null is the answer.
_BiDiIIOP_Profile* usable(_BiDiIIOP_Profile* profile, uint32_t wanted)
{
    if (profile != nullptr && profile->listen_points().length() != wanted) {
        profile->_release();
        return nullptr;
    }
    return profile;
}
} // namespace

_BiDiIIOP_Profile::_BiDiIIOP_Profile(const MS_Seq<IIOP::ListenPoint>& points)
    : _IOP_ProfileBase(kBiDiIiopProfileTag), points_(points)
{
}

_IOP_Profile _BiDiIIOP_Profile::make(const MS_Seq<IIOP::ListenPoint>& points)
{
    return _IOP_Profile::adopt(usable(new (std::nothrow) _BiDiIIOP_Profile(points), points.length()));
}

_IOP_OctetSeq _BiDiIIOP_Profile::body() const
{
    _IOP_EncapsOutStream out(kSequenceStreamInitialSize);
    if (!out.write_ulong(points_.length())) return {};
    for (uint32_t i = 0; i < points_.length(); ++i) {
        IIOP::ListenPoint point = points_[i];
        if (!point.marshal(out)) return {};
    }
    return out.to_octet_seq();
}

void* _BiDiIIOP_Profile::_castById(qv::ClassId id) { return id == classId() ? this : nullptr; }

qv::ClassId _BiDiIIOP_Profile::classId() { return qv::ClassIdOf(bidiProfileMarker); }

_BiDiIIOP_Profile* _BiDiIIOP_Profile::narrow(const _IOP_Profile& profile)
{
    if (!profile.valid()) return nullptr;
    return static_cast<_BiDiIIOP_Profile*>(profile->_castById(classId()));
}

_IOP_ProfileBase* _BiDiIIOP_ProfileFactory::create(ULONG, const _IOP_OctetSeq& body)
{
    _IOP_EncapsInStream in(body);
    uint32_t count = 0;
    if (!in.read_ulong(&count)) return nullptr;
    // Each end point is read before room is made for it, so a false count
    // costs no more than the octets the body really holds.
    MS_Seq<IIOP::ListenPoint> points;
    for (uint32_t i = 0; i < count; ++i) {
        IIOP::ListenPoint point;
        if (!point.unmarshal(in)) return nullptr;
        if (points.append(point) == MS_Seq<IIOP::ListenPoint>::kNoIndex) return nullptr;
    }
    return usable(new (std::nothrow) _BiDiIIOP_Profile(points), count);
}
