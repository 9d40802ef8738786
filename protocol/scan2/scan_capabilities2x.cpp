/*
 * Explicitly instantiates the qv::Record base of ScanCapabilities2x in this translation unit.
 */
#include "protocol/scan2/scan_capabilities2x.h"

template class qv::Record<ScanCapabilities2x>;
