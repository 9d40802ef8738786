/*
 * Emits the record base of UsbBinding, which ScanSettings holds as usbBinding.
 */
#include "protocol/scan/usb_binding.h"

template class qv::Record<UsbBinding>;
