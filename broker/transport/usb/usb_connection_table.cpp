/*
 * Hands each module start-up phase to the connection table it belongs to.
 */
#include "broker/transport/usb/usb_connection_table.h"

void usbConnTableModuleCallback(int32_t phase) { UsbConnectionTable::moduleCallback(phase); }

void dot4ConnTableModuleCallback(int32_t phase) { Dot4ConnectionTable::moduleCallback(phase); }
