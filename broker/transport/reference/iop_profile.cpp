/*
 * Keeps a profile's count in step with the life of its handles, and makes profiles by tag through
 * the registered or the default factory.
 */
#include "broker/transport/reference/iop_profile.h"

#include "broker/transport/reference/iop_default_profile.h"
#include "broker/transport/reference/iop_profile_factory.h"

_IOP_Profile::_IOP_Profile(_IOP_ProfileBase* profile) : profile_(profile)
{
    if (profile_ != nullptr) profile_->_add_ref();
}

_IOP_Profile& _IOP_Profile::operator=(const _IOP_Profile& other)
{
    _IOP_ProfileBase* held = profile_;
    if (other.profile_ != nullptr) other.profile_->_add_ref();
    if (held != nullptr) held->_release();
    profile_ = other.profile_;
    return *this;
}

_IOP_Profile::~_IOP_Profile()
{
    if (profile_ != nullptr) profile_->_release();
}

_IOP_Profile _IOP_Profile::adopt(_IOP_ProfileBase* profile)
{
    _IOP_Profile handle;
    handle.profile_ = profile;
    return handle;
}

_IOP_Profile _IOP_Profile::create(ULONG tag, const _IOP_OctetSeq& body)
{
    _IOP_ProfileFactory* factory = find_factory(tag);
    if (factory == nullptr) factory = &_IOP_DefaultProfileFactory::instance();
    // The factory's result already carries one reference, so a new profile stays at count 1; the
    // counting constructor would raise it to 2 with only one handle to release it.
    return adopt(factory->create(tag, body));
}
