/*
 * Instantiates the record base of ScanWindow, which InputSource holds as cleanWindow.
 */
#include "protocol/scan/scan_window.h"

template class qv::Record<ScanWindow>;
