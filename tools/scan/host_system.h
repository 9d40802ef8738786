// What the scan host asks of the system it runs on beyond the calls that both
// systems answer alike (the registry, the module loader, CoCreateInstance):
// the COM runtime made ready for the host's thread, how a write to a reader
// that has gone ends, whether the messages go to a terminal, what a refused device lock says about its cause, and where the
// registry that describes the devices is kept. Also the program's arguments
// and the driver library's load, which each system does its own way. Each
// system has its file beside this one (host_system_posix.cpp,
// host_system_windows.cpp).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/module_loader.h"
#include "platform/registry.h"
#include "platform/windows_types.h"

// The program's arguments, its own name first, in the tool's text
// (tool_text.h): on Windows from the system's wide command line, not from
// `argv`, whose ANSI form has lost every character outside the code page;
// on Linux `argv` itself. Nothing when an argument is not text that the
// tool's text can carry.
std::optional<std::vector<std::string>> ProgramArguments(int argc, char** argv);

// The library at the full path `path`, loaded as the COM runtime loads an
// in-process server, its folder searched for what it imports; null with *why,
// the loader's own reason led by ": " (on Windows the system's message and
// number, on Linux the dynamic linker's text), when it cannot be loaded.
HMODULE LoadServerLibrary(const std::filesystem::path& path, std::string* why);

// The COM runtime for the calling thread, for the object's lifetime: the
// single-threaded apartment an imaging application's window thread has,
// where the system has apartments.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    // S_OK (or S_FALSE) when the runtime is ready; otherwise why not.
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

// Makes a write to a pipe whose reader has gone fail with an error, which
// the tool reports and cleans up after like any other failure, rather than
// end the process at once with the job on the device, the device locked and
// its lock file left behind.
void FailWritesToGoneReaders();

// Whether the standard error stream is a terminal, where a progress bar that
// redraws itself belongs.
bool MessagesGoToTerminal();

// Writes to the standard error why the lock of the device named `device` (as
// the session was opened with it; empty for the driver's default device) was
// refused when the cause is where the locks are kept, a lock file that
// another account left or something other than a plain file at the lock
// file's name, rather than another holder, and answers true; false, with
// nothing written, when none is the cause or the system keeps no such place
// or file.
bool ExplainRefusedLock(const std::string& device);

// Where the registry root `root` is kept, for a message about a registry
// that could not be read: its file, or the system's name of the root.
std::string RegistryRootPlace(HKEY root);
