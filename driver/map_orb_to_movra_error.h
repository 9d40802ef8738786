// The toolkit's answer to a scan job client's status: the TERR_ code for the
// host and the HRESULT of the method.
#pragma once

#include "diag/log.h"
#include "driver/scan_status.h"

// E_POINTER for a null `pdwErrorCode`; otherwise writes the code (0 for
// NEMBRO_SUCCESS) and returns the HRESULT, logging the status and, for a
// failure, its problem and the code chosen.
HRESULT MapOrbToMovraError(CLog& log, nembro_status status, DWORD* pdwErrorCode);
