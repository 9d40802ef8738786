// The Windows base types and HRESULT values that the system's interfaces are
// written in: the SDK's own on Windows, elsewhere those that ship with the
// host header (com_base.h), which a host compiles against alone.
#pragma once

#include "com_base.h"
