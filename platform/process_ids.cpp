/*
 * Asks the kernel for both ids, the thread's by raw system call.
 */
#include "platform/process_ids.h"

#include <sys/syscall.h>
#include <unistd.h>

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }
