// The full path of the module that holds an address, found through the
// loader so that it names the module however it was loaded. On Windows it is
// the system's wide path, whole however long, since a path that the ANSI code
// page cannot show or that a room of MAX_PATH cuts would name another file;
// a path of MAX_PATH or more is given in its short form where the file system
// keeps one, since the COM runtime and the type-library loader read the
// registered paths into a room of MAX_PATH.
#pragma once

#include <filesystem>

// Empty when no module holds `address` or its path cannot be had.
std::filesystem::path ModulePathOf(const void* address);
