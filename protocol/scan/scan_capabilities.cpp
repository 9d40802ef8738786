/*
 * Instantiates the record base of ScanCapabilities, the outermost of the nested capability
 * records.
 */
#include "protocol/scan/scan_capabilities.h"

template class qv::Record<ScanCapabilities>;
