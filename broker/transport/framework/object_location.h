// Where the object of a reference lives, from the identifiers its record
// carries: another broker instance, a servant of this process, or an object
// of this process that has no servant.
#pragma once

#include "broker/core/nembro_servant_binding.h"
#include "broker/core/nembro_string.h"

// Remote (id 0, no binding) when `instanceId` is not this process's instance
// id; in process with the servant's id and binding (one count taken, given
// back with releaseHolder) when a servant in service is entered under
// `objectId`; else gone.
_Nembro_Locality classifyObjectLocation(const _Nembro_String& objectId, const _Nembro_String& instanceId);
