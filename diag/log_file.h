// Appending one delivered line to the log file, which every process that
// loads the driver shares: the file is opened for each line, written in one
// write and closed again, and a file that cannot be opened is skipped
// silently. The caller holds the file's cross-process lock.
#pragma once

#include <string_view>

// Appends `bytes` (the line's text as the file stores it) to the file at
// `path`, creating the file when it is missing. Only a plain file receives
// lines: a device, a pipe or anything else at that path is left alone.
void AppendToLogFile(const char* path, std::string_view bytes);
