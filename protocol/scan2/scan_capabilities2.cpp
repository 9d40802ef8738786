/*
 * Explicitly instantiates the qv::Record base of ScanCapabilities2 in this translation unit.
 */
#include "protocol/scan2/scan_capabilities2.h"

template class qv::Record<ScanCapabilities2>;
