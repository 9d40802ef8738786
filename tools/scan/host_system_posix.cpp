// The scan host on Linux: the COM runtime of the process library needs no
// start, and the device locks are files in a lock folder that may be unfit.
#include "tools/scan/host_system.h"

#include <unistd.h>

#include <iostream>

#include "platform/machine_lock.h"
#include "platform/win32_error.h"

ComApartment::ComApartment() : result_(S_OK) {}

ComApartment::~ComApartment() = default;

bool MessagesGoToTerminal() { return isatty(STDERR_FILENO) != 0; }

void ExplainRefusedLock()
{
    const DWORD problem = MachineLock::CheckFolder();
    if (problem == ERROR_SUCCESS) return;
    std::cerr << "scan: the lock folder " << MachineLock::Folder().string()
              << (problem == static_cast<DWORD>(ERROR_INVALID_OWNER)
                      ? " belongs to another user, who could remove a held lock; it is refused\n"
                      : " is not a folder in which only each lock's owner can remove it; it is refused\n");
}
