// This process's broker instance identifier, by which the broker recognises
// references to its own objects.
#pragma once

#include "broker/core/nembro_string.h"

// A copy of the instance id; the first call makes it as a new lower-case UUID
// text. Safe from several threads: the id is made once, under its own mutex.
_Nembro_String getOrbInstanceId();
