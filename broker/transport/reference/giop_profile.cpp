/*
 * Tells whether a profile is a GIOP one by comparing class ids.
 */
#include "broker/transport/reference/giop_profile.h"

namespace {
qv::ClassMarker giopProfileMarker;
}

void* _GIOP_Profile::_castById(qv::ClassId id) { return id == classId() ? this : nullptr; }

qv::ClassId _GIOP_Profile::classId() { return qv::ClassIdOf(giopProfileMarker); }

_GIOP_Profile* _GIOP_Profile::narrow(const _IOP_Profile& profile)
{
    if (!profile.valid()) return nullptr;
    // The void* must hold a _GIOP_Profile address, since this cast adjusts nothing; null stays
    // null.
    return static_cast<_GIOP_Profile*>(profile->_castById(classId()));
}
