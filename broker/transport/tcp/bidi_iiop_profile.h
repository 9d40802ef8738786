// The profile (tag 0x08104804) that lists the TCP end points of the broker
// that sent a reference, so that a connection already open to one of them can
// carry the reference's calls instead of a new one.
#pragma once

#include "broker/core/ms_seq.h"
#include "broker/transport/reference/iop_profile.h"
#include "broker/transport/reference/iop_profile_factory.h"
#include "broker/transport/tcp/iiop_listen_point.h"

inline constexpr ULONG kBiDiIiopProfileTag = 0x08104804;

class _BiDiIIOP_Profile : public _IOP_ProfileBase {
public:
    // Holds a copy of `points`.
    explicit _BiDiIIOP_Profile(const MS_Seq<IIOP::ListenPoint>& points);

    // A handle on a new profile with a copy of `points`; nil when no memory
    // is left for it or the copy.
    static _IOP_Profile make(const MS_Seq<IIOP::ListenPoint>& points);

    // The count, then each end point, in an encapsulation; empty when a
    // write fails.
    _IOP_OctetSeq body() const override;
    // The profile names end points, not a connection of its own.
    _Nembro_Transport_RPC_Client* client() override { return nullptr; }
    void reset() override {}
    // Itself for the bidirectional class id only.
    void* _castById(qv::ClassId id) override;

    const MS_Seq<IIOP::ListenPoint>& listen_points() const { return points_; }

    static qv::ClassId classId();
    // The handle's profile as a bidirectional profile; null for the nil
    // handle and for profiles of other classes.
    static _BiDiIIOP_Profile* narrow(const _IOP_Profile& profile);

private:
    MS_Seq<IIOP::ListenPoint> points_;
};

// Decodes tag-0x08104804 bodies; registers itself under that tag while it lives.
class _BiDiIIOP_ProfileFactory : public _IOP_ProfileFactory {
public:
    _BiDiIIOP_ProfileFactory() : _IOP_ProfileFactory(kBiDiIiopProfileTag) {}
    // A new profile, or null when the body holds fewer end points than it
    // announces, a read fails, or no memory is left.
    _IOP_ProfileBase* create(ULONG tag, const _IOP_OctetSeq& body) override;
};
