/*
 * Generates the record base's code for ScanStatus, uncalled members included.
 */
#include "protocol/scan/scan_status.h"

template class qv::Record<ScanStatus>;
