#include "tests/platform/loader_probe/probe_lifetime.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>

#include "platform/debug_sink.h"

namespace {

int counter = 0;

// Names the file of the copy that reports, so that the host's copy and the
// library's tell themselves apart.
std::string copyName()
{
    Dl_info info{};
    if (!dladdr(&counter, &info) || !info.dli_fname) return "?";
    return std::filesystem::path(info.dli_fname).filename().string();
}

struct Lifetime {
    Lifetime() { ProbeReport(("static built in " + copyName()).c_str()); }
    ~Lifetime() { ProbeReport(("static destroyed in " + copyName()).c_str()); }
} lifetime;

} // namespace

void ProbeCount() { ++counter; }

int ProbeCounter() { return counter; }

void ProbeReport(const char* event)
{
    const std::string line = std::string("probe: ") + event + "\n";
    OutputDebugStringA(line.c_str());
    if (const char* log = std::getenv("QVAIO_PROBE_LOG")) {
        if (std::FILE* f = std::fopen(log, "a")) {
            std::fputs(line.c_str(), f);
            std::fclose(f);
        }
    }
}
