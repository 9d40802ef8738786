// The scan host on Linux: the COM runtime of the process library needs no
// start, the device locks are files in a lock folder that may be unfit, and
// each registry root is a file of the state folder.
#include "tools/scan/host_system.h"

#include <signal.h>
#include <unistd.h>

#include <iostream>

#include "platform/machine_lock.h"
#include "platform/win32_error.h"

ComApartment::ComApartment() : result_(S_OK) {}

ComApartment::~ComApartment() = default;

// The tool is the process's host, so the signal's disposition is its own to
// set; the driver's sockets never raise it.
void FailWritesToGoneReaders() { signal(SIGPIPE, SIG_IGN); }

bool MessagesGoToTerminal() { return isatty(STDERR_FILENO) != 0; }

bool ExplainRefusedLock()
{
    const DWORD problem = MachineLock::CheckFolder();
    if (problem == ERROR_SUCCESS) return false;
    std::cerr << "scan: the lock folder " << MachineLock::Folder().string()
              << (problem == static_cast<DWORD>(ERROR_INVALID_OWNER)
                      ? " belongs to another user, who could remove a held lock; it is refused\n"
                      : " is not a folder in which only each lock's owner can remove it; it is refused\n");
    return true;
}

std::string RegistryRootPlace(HKEY root) { return RegistryRootFile(root).string(); }
