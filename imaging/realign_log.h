// The realignment log: a small text file in the user's own application data
// folder that shows support staff which offsets the last realigned page used.
#pragma once

#include <string>

#include "platform/local_time.h"
#include "platform/windows_types.h"

// File name of the log inside that folder.
inline constexpr const char* kRealignLogName = "qvrealign_log.txt";

// The log's text: a heading with the largest offset and the local date
// (MM/DD/YY) and time (HH:MM:SS), then one "index offset" line per column.
std::string realignLogText(DWORD maxOffset, const SYSTEMTIME& now, const WORD* offsets, DWORD columns);

// Rewrites the log with the current local time. Best effort: when the folder
// cannot be found or made, or the file cannot be opened, nothing is written.
void realignWriteLog(DWORD maxOffset, const WORD* offsets, DWORD columns);
