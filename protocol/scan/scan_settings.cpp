/*
 * Instantiates ScanSettings' record base, covering the shared ticket members and its own.
 */
#include "protocol/scan/scan_settings.h"

template class qv::Record<ScanSettings>;
