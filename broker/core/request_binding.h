// What a reference record is bound through, read the way binding writes it:
// under the record lock, since callers on several threads may share one
// record while one of them re-binds it.
#pragma once

class _IOP_IOR;
class _IOP_Profile;

// The profile `record` is bound through; nil when unbound.
_IOP_Profile boundProfileOf(_IOP_IOR& record);
