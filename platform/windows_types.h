// The Windows base types and HRESULT values that the system's interfaces are
// written in. They ship with the host header, which a host compiles against
// alone, so they are defined there once (com_base.h).
#pragma once

#include "com_base.h"
