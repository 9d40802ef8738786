// What a host includes to drive the scanner: the class and library identifiers,
// the toolkit interfaces with their IIDs, the records they exchange, and the
// toolkit's error codes and HRESULTs. Nothing else of the driver is needed.
#pragma once

#include "toolkit_errors.h"
#include "toolkit_ids.h"
#include "toolkit_interfaces.h"
#include "toolkit_records.h"
