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
// to a temporary file, then the files are renamed into place one by one; a
// rename that fails puts back the files renamed before it. Any answer of
// `edit` but ERROR_SUCCESS, a temporary file that cannot be written and a
// rename that fails leave every file as it was, with one exception: when
// putting a file back fails too, the edit stands in part, and *leftChanged
// (may be null) lists the roots whose files kept the new content. A process
// killed between two renames leaves the roots renamed so far changed.
// The status of `edit`, or of the registry as for its calls
// (ERROR_ACCESS_DENIED, ERROR_TIMEOUT, ERROR_REGISTRY_CORRUPT,
// ERROR_WRITE_FAULT; ERROR_INVALID_HANDLE for a handle that is not a root).
LSTATUS EditRegistryRoots(const std::vector<HKEY>& roots,
                          const std::function<LSTATUS(const std::vector<RegistryNode*>&)>& edit,
                          std::vector<HKEY>* leftChanged = nullptr);
