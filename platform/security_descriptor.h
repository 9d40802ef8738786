// The security-descriptor service that callers look up at run time before they
// create a named object. This system has no such service: the look-up finds
// nothing, and callers take their fallback, which here grants the owner alone.
#pragma once

#include "platform/windows_types.h"

// Converts a descriptor text of the given revision into a descriptor that the
// caller frees; FALSE on failure.
using ConvertStringSecurityDescriptorFn = BOOL (*)(LPCSTR text, DWORD revision, void** descriptor, ULONG* size);

// The converter, or null when the system offers none (always, here).
ConvertStringSecurityDescriptorFn LookUpStringSecurityDescriptorConverter();

// File mode of a named object created without a descriptor: owner only.
inline constexpr unsigned kOwnerOnlyMode = 0600;
