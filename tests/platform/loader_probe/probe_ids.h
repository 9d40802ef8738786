// What the loader's probe module and its test host agree on.
#pragma once

#include "platform/windows_types.h"

// The last error that the probe's DllRegisterServer leaves behind.
inline constexpr DWORD kProbeLastError = 0x1234;
// Set (to any value) in the environment, the probe refuses its attach.
inline constexpr const char* kProbeRefuseAttach = "QVAIO_PROBE_REFUSE_ATTACH";
