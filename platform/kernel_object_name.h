// Names of the named kernel objects (semaphores, shared sections). Windows
// keeps them per logon session; here a name is made private to the calling
// user and to the state folder, so that separate installations, and tests with
// state folders of their own, never meet.
#pragma once

#include <string>
#include <string_view>

// Where the system keeps named objects as files: the section "/x" is the file
// "x" there, the semaphore "/x" the file "sem.x".
inline constexpr const char* kKernelObjectFolder = "/dev/shm";
inline constexpr const char* kSemaphoreFilePrefix = "sem.";

// The POSIX object name for `name`: "/qvaio-<uid>-<state folder hash>-" and the
// name with every '/' replaced, shortened to a hash when it would pass the
// system's name limit.
std::string KernelObjectName(std::string_view name);

// 64-bit FNV-1a of `text`, as lower-case hexadecimal: stable across builds and
// runs, so that every process derives the same name.
std::string StableHashText(std::string_view text);
