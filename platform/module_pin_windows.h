// Pinning an in-process server DLL of ours at its first attach, so that it
// stays loaded for the life of the process whatever its hosts free. Each such
// DLL carries the compiler's runtime inside it, and the thread runtime of
// that runtime makes records that it never frees when its module goes, and
// offers no call that would: one for each thread that runs a once-call's work
// or keeps a thread-local value (as the first use of a function-local static,
// a thread-local or a thrown exception does, so no code of ours can keep from
// making it), with a handle of the thread and an event; the two semaphores of
// the lock over its thread-local keys; and a slot of the system's
// thread-local storage. Unloaded and loaded again, the DLL would bring a
// fresh copy of that runtime each time and leave all of it behind, and a host
// that loads it for each scan would run out of handles and at last of slots.
// Pinned, its runtime is made once and never torn down under a host that
// still runs, a thread's records go with the thread, and every later load is
// the same module.
#pragma once

#include <windows.h>

// Pins the module that `instance` names. The loader's own work, safe under
// its lock in the attach; should it fail, the module still works, and only an
// unload then leaves its runtime's records behind.
inline void PinModule(HINSTANCE instance)
{
    HMODULE pinned = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCWSTR>(instance), &pinned);
}
