// What a host includes to drive the scanner: the class and library identifiers,
// the toolkit interfaces with their IIDs, the records they exchange, the
// toolkit's error codes and HRESULTs, and the COM runtime functions a host
// calls (com_runtime.h, in libqvaio_process.so). Nothing else of the driver
// is needed: these headers compile with include/ alone on the path.
#pragma once

#include "com_runtime.h"
#include "toolkit_errors.h"
#include "toolkit_ids.h"
#include "toolkit_interfaces.h"
#include "toolkit_records.h"
