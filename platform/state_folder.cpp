#include "platform/state_folder.h"

#include <cstdlib>

namespace {

const char* nonEmptyEnv(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

} // namespace

std::filesystem::path StateFolder()
{
    if (const char* root = nonEmptyEnv("QVAIO_ROOT")) return root;
    if (const char* state = nonEmptyEnv("XDG_STATE_HOME")) return std::filesystem::path(state) / "qvaio";
    const char* home = nonEmptyEnv("HOME");
    return std::filesystem::path(home ? home : ".") / ".local" / "state" / "qvaio";
}
