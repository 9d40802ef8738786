// The programs around an end-to-end scan, run as a user's shell runs them:
// the scan host and the tools, the system's registry importer, the store's
// registration where the store is a server of its own, and the reference
// JPEG decoder. Each system has its file beside this one
// (host_programs_posix.cpp, host_programs_windows.cpp); every run is bounded
// in time.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ProgramRun {
    int status;          // the exit code; -1 when it did not end by itself in time or could not start
    std::string output;  // standard output and error together
};

// Runs `command` (the program, then each argument as one, in UTF-8 on
// Windows) and waits at most `limit` for it to end; a program still running
// then is stopped.
ProgramRun RunProgram(const std::vector<std::string>& command, std::chrono::milliseconds limit);

// The command that imports the REGEDIT4 text in `file` into the registry the
// driver reads.
std::vector<std::string> RegistryImportCommand(const std::filesystem::path& file);

// The command that registers the network device store, where it is an
// in-process server of its own; nullopt where the COM runtime has it built in.
std::optional<std::vector<std::string>> NetDeviceStoreRegistrationCommand();

// Decodes the JFIF file `jpeg` into the PNM file `pnm` with the reference
// decoder; false when it fails or does not end within `limit`.
bool DecodeWithReference(const std::filesystem::path& jpeg, const std::filesystem::path& pnm,
                         std::chrono::milliseconds limit);
