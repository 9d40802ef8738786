// The broker's module start-up table: the one place that names every module,
// the concrete transports among them, so that the core's list knows none.

#include "broker/core/module_init.h"
#include "broker/core/predefined_type_codes.h"
#include "broker/core/system_exception.h"
#include "broker/transport/reference/iop_ior.h"
#include "broker/transport/reference/iop_profile_base.h"
#include "broker/transport/reference/iop_profile_factory.h"
#include "broker/transport/startup/core_module.h"
#include "broker/transport/tcp/iiop_connection_table.h"
#include "broker/transport/tcp/iiop_profile_module.h"
#include "broker/transport/tcp/iiop_transport.h"
#include "broker/transport/usb/usb_connection_table.h"
#include "broker/transport/usb/usb_profile_module.h"
#include "broker/transport/usb/usb_transport.h"

namespace {
// The broker's modules in the order they start. The type-code constants come
// first; the other modules add their callbacks here, in their fixed places.
constexpr _Nembro_ModuleInit::Callback kBrokerModules[] = {
    InitStaticTypeCodes,
    InitSystemExceptionIds,
    iorLockModuleCallback,
    profileFactoryModuleCallback,
    profileLockModuleCallback,
    coreModuleCallback,
    iiopModuleCallback,
    iiopProfileModuleCallback,
    iiopConnTableModuleCallback,
    usbModuleCallback,
    usbProfileModuleCallback,
    usbConnTableModuleCallback,
    dot4ConnTableModuleCallback,
};
} // namespace

_Nembro_ModuleInit& _Nembro_ModuleInit::instance()
{
    static _Nembro_ModuleInit list;
    static const bool registered = [] {
        for (Callback callback : kBrokerModules) list.add(callback);
        return true;
    }();
    (void)registered;
    return list;
}
