// The server's module: its lock count (live objects, open sessions and server
// locks), which decides whether the host may unload the library, and the
// request broker that the first scanner object starts.
//
// The broker's shutdown calls into the socket library, which nothing may do
// under the system's loader lock, where the entry point runs. So the release
// that takes the module's count to 0 shuts the broker down, on the host's
// thread, and the next object starts it again; the unload's detach step then
// finds nothing of it left, except when the host unloads the library with
// locks still held, and then it leaves the broker's connections alone.
// While that release runs, the library is not free to go, though its count
// is 0 already: the host may unload it only once the call that released has
// returned out of the library, the object's members, its storage and the
// frames above them gone too, so the hold is taken in that call's outermost
// frame. The Windows DLL pins itself and is never unloaded, so there the
// hold only keeps DllCanUnloadNow's answer true; the Linux module loader
// does unload the library, and there the hold keeps the code under the call.
#pragma once

#include "platform/windows_types.h"

// Held by the outermost frame in the library of each call that may give back
// the module's last lock (an object's release, the class factory's release
// and its server unlock), from before the count can reach 0 until the frame
// returns.
class ModuleCallUnderway {
public:
    ModuleCallUnderway();
    ~ModuleCallUnderway();
    ModuleCallUnderway(const ModuleCallUnderway&) = delete;
    ModuleCallUnderway& operator=(const ModuleCallUnderway&) = delete;
};

void ModuleLock();
// The release that takes the count to 0 shuts a started broker down; a call
// that may make it the last holds a ModuleCallUnderway.
void ModuleUnlock();
LONG ModuleLockCount();
// What DllCanUnloadNow answers: no lock is held and no call that released
// one, the last one's broker shutdown among them, still runs in the library.
bool ModuleCanUnload();

// IClassFactory::LockServer: a lock of the module; an unlock without a lock
// of its own to give back is ignored, so that it never takes an object's or
// a session's count.
void ServerLock(bool lock);

// Starts the broker unless it was started since the last shutdown; two first
// calls on two threads start it once.
void StartBrokerOnce();
// Whether a start was made that no shutdown has yet undone.
bool BrokerStarted();
// At the library's unload (not at process exit), under the loader lock: a
// broker that still runs keeps its connections, which only the socket library
// may end, but loses its interrupt handler, which would outlive the code.
void DetachModule();
