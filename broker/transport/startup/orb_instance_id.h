// This process's broker instance identifier, by which the broker recognises
// references to its own objects.
#pragma once

#include "broker/core/nembro_string.h"

// A new UUID as lower-case text, the form of both broker identifiers.
_Nembro_String newOrbUuidString();

// A copy of the instance id; the first call makes it as a new lower-case UUID
// text. Safe from several threads: the id is made once, under its own mutex.
_Nembro_String getOrbInstanceId();
// Replaces the instance id (a broker id given at start-up), under its mutex.
void setOrbInstanceId(const _Nembro_String& id);
