/*
 * Keeps one factory of each kind in a function-local static that both phases reach, so what
 * start-up makes is what shutdown deletes.
 */
#include "broker/transport/tcp/iiop_profile_module.h"

#include <memory>

#include "broker/core/module_init.h"
#include "broker/transport/tcp/bidi_iiop_profile.h"
#include "broker/transport/tcp/iiop_profile.h"

namespace {
struct Factories {
    std::unique_ptr<_IIOP_ProfileFactory> iiop;
    std::unique_ptr<_BiDiIIOP_ProfileFactory> bidi;
};

Factories& factories()
{
    static Factories made;
    return made;
}
} // namespace

void iiopProfileModuleCallback(int32_t phase)
{
    Factories& f = factories();
    if (phase == _Nembro_ModuleInit::StartUp) {
        // A factory that already exists is kept, so a repeated start-up makes only the missing
        // one.
        if (!f.iiop) f.iiop.reset(new (std::nothrow) _IIOP_ProfileFactory);
        if (!f.bidi) f.bidi.reset(new (std::nothrow) _BiDiIIOP_ProfileFactory);
        if (!f.iiop || !f.bidi) _Nembro_ModuleInit::startUpFailed();
    } else if (phase == _Nembro_ModuleInit::Shutdown) {
        f.iiop.reset();
        f.bidi.reset();
    }
}
