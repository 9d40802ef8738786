// Unique file names in a folder (GetTempFileNameA): "<folder>/<prefix><hex>.TMP"
// with at most three characters of the prefix and four hexadecimal digits.
#pragma once

#include "platform/windows_types.h"

#ifdef _WIN32
#include <windows.h>
#else
// With `unique` 0, picks a number whose file does not exist yet and creates
// that file, empty, exclusively and with mode 0600; a name taken meanwhile, or
// a symbolic link in its place, is never opened: the next number is tried.
// With `unique` non-zero, only forms the name from its low 16 bits. The
// folder may be written with backslashes, as the system's callers join their
// paths; they are read as '/'. Copies the name (with its NUL, at most
// MAX_PATH bytes) into `name` and returns the number used. 0 with the last
// error ERROR_DIRECTORY when the folder is missing or not a directory (it is
// not created), ERROR_BUFFER_OVERFLOW when the name would not fit,
// ERROR_FILE_EXISTS when every number is taken, ERROR_INVALID_PARAMETER for a
// null argument.
UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR name);
#endif
