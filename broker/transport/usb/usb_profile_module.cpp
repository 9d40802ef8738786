/*
 * Keeps the two USB-family profile factories alive between the start-up and shutdown phases. A
 * repeated start-up makes only a factory that is still missing.
 */
#include "broker/transport/usb/usb_profile_module.h"

#include <memory>

#include "broker/core/module_init.h"
#include "broker/transport/usb/dot4iop_profile.h"
#include "broker/transport/usb/usbiop_profile.h"

namespace {
struct Factories {
    std::unique_ptr<_UsbIOP_ProfileFactory> usb;
    std::unique_ptr<_Dot4IOP_ProfileFactory> dot4;
};

Factories& factories()
{
    static Factories made;
    return made;
}
} // namespace

void usbProfileModuleCallback(int32_t phase)
{
    Factories& f = factories();
    if (phase == _Nembro_ModuleInit::StartUp) {
        if (!f.usb) f.usb.reset(new (std::nothrow) _UsbIOP_ProfileFactory);
        if (!f.dot4) f.dot4.reset(new (std::nothrow) _Dot4IOP_ProfileFactory);
        // One missing factory is enough to fail the start-up; the other stays until the shutdown
        // phase deletes it.
        if (!f.usb || !f.dot4) _Nembro_ModuleInit::startUpFailed();
    } else if (phase == _Nembro_ModuleInit::Shutdown) {
        f.usb.reset();
        f.dot4.reset();
    }
}
