// Profile factories turn a tag and an encoded body into a profile. Each
// transport's factory registers itself under its tag in one process-wide
// registry; a tag without a factory is served by the default factory.
#pragma once

#include <cstdint>

#include "broker/transport/cdr/iop_octet_seq.h"
#include "broker/transport/os/os_memory.h"
#include "broker/transport/reference/iop_profile_base.h"
#include "platform/windows_types.h"

class _IOP_ProfileFactory : public BrokerAllocated {
public:
    _IOP_ProfileFactory(const _IOP_ProfileFactory&) = delete;
    _IOP_ProfileFactory& operator=(const _IOP_ProfileFactory&) = delete;

    // A new or shared profile carrying one reference for the caller; null
    // when the body cannot be decoded or no memory is left.
    virtual _IOP_ProfileBase* create(ULONG tag, const _IOP_OctetSeq& body) = 0;
    // A factory that is still registered under its tag is taken out of the
    // registry, so that no look-up finds a deleted factory.
    virtual ~_IOP_ProfileFactory();

protected:
    // A factory outside the registry (the default one).
    _IOP_ProfileFactory() = default;
    // A factory that registers itself under `tag`, replacing an earlier one.
    explicit _IOP_ProfileFactory(ULONG tag);

private:
    ULONG tag_ = 0;
    bool registered_ = false;
};

// Makes the registry on first use and sets `tag` to `factory`, replacing an
// earlier factory of the tag. The registry does not own its factories. When
// no memory can be had for the registry or the entry, the tag stays served by
// the default factory.
void register_factory(ULONG tag, _IOP_ProfileFactory* factory);
// Takes `tag` out of the registry when `factory` is what it maps to; nothing
// otherwise.
void unregister_factory(ULONG tag, _IOP_ProfileFactory* factory);
// The factory registered for `tag`, or null (no registry, no entry). No lock:
// registrations happen during broker start-up and shutdown only.
_IOP_ProfileFactory* find_factory(ULONG tag);

// Module start-up callback: phase 1 frees the registry (not the factories);
// the other phases do nothing.
void profileFactoryModuleCallback(int32_t phase);
