// The profile of a tag that has no factory: it keeps the body unchanged, so a
// reference read and written again carries it as it came. Default profiles of
// equal tag and body are one shared object, found through a table of tags and,
// per tag, a table of bodies; both tables change under the profile lock.
#pragma once

#include "broker/transport/reference/iop_profile_base.h"
#include "broker/transport/reference/iop_profile_factory.h"

class _IOP_DefaultProfile : public _IOP_ProfileBase {
public:
    // The shared profile of `tag` with these body octets, with one more
    // reference for the caller, or a new one (count 1); null without memory.
    static _IOP_DefaultProfile* find_or_create(ULONG tag, const _IOP_OctetSeq& body);

    // The stored body, sharing its octets.
    _IOP_OctetSeq body() const override { return body_; }
    // A default profile carries no connection.
    _Nembro_Transport_RPC_Client* client() override { return nullptr; }
    void reset() override {}
    // Itself for the default profile's class id only.
    void* _castById(qv::ClassId id) override;
    // Leaves the tables; runs under the profile lock.
    ~_IOP_DefaultProfile() override;

    static qv::ClassId classId();

private:
    // Shares `body` and enters the profile in its tag's table of bodies.
    _IOP_DefaultProfile(ULONG tag, const _IOP_OctetSeq& body);

    _IOP_OctetSeq body_;
};

// The factory for tags without one of their own; never registered.
class _IOP_DefaultProfileFactory : public _IOP_ProfileFactory {
public:
    _IOP_ProfileBase* create(ULONG tag, const _IOP_OctetSeq& body) override
    {
        return _IOP_DefaultProfile::find_or_create(tag, body);
    }
    // The process's one instance, alive for the whole life of the module.
    static _IOP_DefaultProfileFactory& instance();
};
