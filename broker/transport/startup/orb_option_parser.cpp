/*
 * Walks the argument vector once and splits it into options consumed here and arguments left for
 * the host. Initial references go to the InitialRefList, -D settings to the OptionList, and kept
 * arguments move down over the consumed slots of the same vector. The new count is stored last,
 * after the walk.
 */
#include "broker/transport/startup/orb_option_parser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "broker/core/module_init.h"
#include "broker/transport/os/msd_error.h"
#include "broker/transport/startup/core_module.h"
#include "broker/transport/startup/initial_ref_list.h"
#include "broker/transport/startup/orb_options.h"

namespace {
// The report takes its text as a format of integer placeholders only; the
// option and argument go in with every '%' doubled so they print as given.
std::string literal(const char* text)
{
    std::string out;
    // "50%" becomes "50%%", which the report prints as "50%" again.
    for (const char* c = text; *c != '\0'; ++c) {
        out += *c;
        if (*c == '%') out += '%';
    }
    return out;
}

void reportImproper(const char* option, const char* argument)
{
    const std::string message = "Improper " + literal(option) + " arg: '" + literal(argument) + "'";
    MSD_ReportAssert(0, coreErrorModuleId(), 0, MSD_InvalidParameter, message.c_str());
}

// "-initialIOR name=ior" and "-initialIORFile name=file".
void initialRefOption(const char* option, const char* argument, bool isFile)
{
    const char* equals = argument != nullptr ? std::strchr(argument, '=') : nullptr;
    if (equals == nullptr) {
        reportImproper(option, argument != nullptr ? argument : "");
        return;
    }
    // The first '=' divides the argument: "Naming=a=b" gives the six-character name "Naming" and
    // the value "a=b". A name given before reuses its entry, so its reference and its file can
    // come from separate options.
    const _Nembro_String name(argument, static_cast<int32_t>(equals - argument));
    const _Nembro_String value(equals + 1);
    InitialRefEntry& entry = InitialRefList_findOrAdd(name);
    if (isFile) {
        entry.file = value;
    } else {
        entry.object = _Nembro_Object(value);
    }
}

// "-Dkey=value", or "-Dkey" with an empty value.
void defineOption(const char* argument)
{
    // Skips "-D": "-DZR_DOMAIN=lab" stores "lab" under the nine-character key "ZR_DOMAIN", where
    // getOrbDomain looks for it.
    const char* text = argument + 2;
    const char* equals = std::strchr(text, '=');
    if (equals == nullptr) {
        OptionList_set(_Nembro_String(text), _Nembro_String());
        return;
    }
    OptionList_set(_Nembro_String(text, static_cast<int32_t>(equals - text)), _Nembro_String(equals + 1));
}

} // namespace

void parseOrbOptions(int* argc, char** argv)
{
    if (argc == nullptr || argv == nullptr || *argc < 1) return;
    const int n = *argc;
    // The next free slot. It never passes i, so a write cannot overwrite an argument still unread:
    // from "p -Dk=v x", "x" moves to slot 1 and the count becomes 2.
    int kept = 1;
    for (int i = 1; i < n; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--") == 0) {
            while (i < n) argv[kept++] = argv[i++];
            break;
        }
        const bool isIorFile = std::strcmp(argument, "-initialIORFile") == 0;
        if (isIorFile || std::strcmp(argument, "-initialIOR") == 0) {
            initialRefOption(argument, i + 1 < n ? argv[i + 1] : nullptr, isIorFile);
            ++i;  // the argument after the option goes with it, proper or not
        } else if (std::strcmp(argument, "-?") == 0) {
            _Nembro_ModuleInit::instance().run(_Nembro_ModuleInit::Usage);
            std::fflush(stdout);
            // Ends the process in mid-walk, with *argc not yet rewritten and later arguments
            // unread.
            std::exit(0);
        } else if (std::strncmp(argument, "-D", 2) == 0) {
            defineOption(argument);
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
}
