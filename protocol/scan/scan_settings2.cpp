/*
 * Instantiates ScanSettings2's record base separately from ScanSettings', as the types are
 * unrelated.
 */
#include "protocol/scan/scan_settings2.h"

template class qv::Record<ScanSettings2>;
