// The results of the scan job client's operations, as the scanner object
// turns them into HRESULTs and toolkit codes: defined once, by the client.
#pragma once

#include "scanclient/nembro_status.h"
