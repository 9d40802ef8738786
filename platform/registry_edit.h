// Changes to the registry that land together or not at all: what an import of
// a whole .reg text needs, instead of one file write per value.
#pragma once

#include <functional>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_store.h"

// Reads the trees of `roots` (root handles, each named once) fresh under the
// registry's exclusive lock and hands them, in that order, to `edit`, which
// changes them in memory. When it answers ERROR_SUCCESS every tree is written
// to a temporary file, then all of them take their files' places; any other
// answer, or a temporary file that cannot be written, leaves every file as it
// was. The status of
// `edit`, or of the registry as for its calls (ERROR_ACCESS_DENIED,
// ERROR_TIMEOUT, ERROR_REGISTRY_CORRUPT, ERROR_WRITE_FAULT;
// ERROR_INVALID_HANDLE for a handle that is not a root).
LSTATUS EditRegistryRoots(const std::vector<HKEY>& roots,
                          const std::function<LSTATUS(const std::vector<RegistryNode*>&)>& edit);
