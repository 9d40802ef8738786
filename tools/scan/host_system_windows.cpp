// The scan host on Windows: the real COM runtime, started for the host's
// thread; the device lock is a named kernel object, which has no folder that
// could be unfit; the registry is the system's.
#include "tools/scan/host_system.h"

#include <io.h>
#include <objbase.h>

#include <cstdio>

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
