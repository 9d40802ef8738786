// The log levels of the COM object's lines: what each kind of line is shown
// under, so that a level mask in the registry picks the lines a support case
// needs.
#pragma once

#include "diag/log_settings.h"

// Constructor and destructor lines.
inline constexpr DWORD kLifetimeLevel = 0x2;
// Lock progress, and the extra bits of the lock's own traces.
inline constexpr DWORD kLockLevel = 0x4;
inline constexpr DWORD kLockTraceLevel = 0x4;
// A lock refused or misused.
inline constexpr DWORD kLockErrorLevel = kLogErrorCategory | kLockLevel;
// An unlock of a free lock: worth seeing, not an error.
inline constexpr DWORD kLockNoticeLevel = 0x20000000 | kLockLevel;
// Progress lines, detailed and plain.
inline constexpr DWORD kDetailLevel = 0x8;
inline constexpr DWORD kProgressLevel = 0x40;
// Progress of the rows that ReadScanEx hands over.
inline constexpr DWORD kDataFlowLevel = 0x20;
// Dumps of the toolkit records.
inline constexpr DWORD kRecordDumpLevel = 0x10;
// Failures.
inline constexpr DWORD kErrorLevel = kLogErrorCategory;
