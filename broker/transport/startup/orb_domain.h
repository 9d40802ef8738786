// The broker's domain id, and the setting of both identifiers from a broker
// id given at start-up.
#pragma once

#include "broker/core/nembro_string.h"

// A copy of the domain id. The first call stores the ZR_DOMAIN option's value
// when that option is set, else a new lower-case UUID text.
_Nembro_String getOrbDomain();
// The domain id becomes getOrbDomain's value, the instance id `orbId`.
void setDefaultOrbIds(const _Nembro_String& orbId);
