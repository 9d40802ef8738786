#include "broker/transport/reference/giop_profile.h"

namespace {
_Nembro_ClassMarker giopProfileMarker;
}

void* _GIOP_Profile::_castById(_Nembro_ClassId id) { return id == classId() ? this : nullptr; }

_Nembro_ClassId _GIOP_Profile::classId() { return _Nembro_ClassIdOf(giopProfileMarker); }

_GIOP_Profile* _GIOP_Profile::narrow(const _IOP_Profile& profile)
{
    if (!profile.valid()) return nullptr;
    return static_cast<_GIOP_Profile*>(profile->_castById(classId()));
}
