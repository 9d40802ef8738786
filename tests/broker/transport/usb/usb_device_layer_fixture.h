// What the device layer's suites share: the driver's log on, to the debugger
// output, so that what the layer reports can be read; the USB profile factory
// registered, so that a root answer's reference records its device; and the
// layer's tables empty before and after each test.
#pragma once

#include "broker/transport/usb/usb_device_layer.h"
#include "broker/transport/usb/usb_profile_module.h"
#include "tests/diag/log_fixture.h"

class UsbDeviceLayerTest : public LogTest {
protected:
    void SetUp() override
    {
        WriteSettings(1, kLogDefaultLevelMask, kLogDestinationDebugger);
        CLogSettings::GetInstance(kDriverClsid);
        usbProfileModuleCallback(0);
        UsbDev_Init();
    }
    void TearDown() override
    {
        UsbDev_Term();
        usbProfileModuleCallback(1);
    }
};
