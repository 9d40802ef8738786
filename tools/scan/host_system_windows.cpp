// The scan host on Windows: the arguments come from the wide command line and
// the driver library is loaded by its wide path, so that no name is narrowed
// to the ANSI code page; the real COM runtime, started for the host's
// thread; the device lock is a named kernel object, which has no folder that
// could be unfit; the registry is the system's.
#include "tools/scan/host_system.h"

#include <io.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>

#include "tools/scan/system_text_windows.h"

namespace {

// Frees what the system allocated with LocalAlloc.
struct LocalMemory {
    void operator()(void* memory) const { LocalFree(memory); }
};

}  // namespace

std::optional<std::vector<std::string>> ProgramArguments(int, char**)
{
    int count = 0;
    const std::unique_ptr<LPWSTR, LocalMemory> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!wide) return std::nullopt;
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        std::optional<std::string> argument = Utf8Of(wide.get()[i]);
        if (!argument) return std::nullopt;
        arguments.push_back(std::move(*argument));
    }
    return arguments;
}

HMODULE LoadServerLibrary(const std::filesystem::path& path, std::string* why)
{
    const HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) *why = SystemReason(GetLastError());
    return module;
}

ComApartment::ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}

ComApartment::~ComApartment()
{
    if (SUCCEEDED(result_)) CoUninitialize();
}

// A write to a pipe whose reader has gone fails already.
void FailWritesToGoneReaders() {}

bool MessagesGoToTerminal() { return _isatty(_fileno(stderr)) != 0; }

bool ExplainRefusedLock(const std::string&) { return false; }

std::string RegistryRootPlace(HKEY root)
{
    if (root == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
    if (root == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
    if (root == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
    return "the registry";
}
