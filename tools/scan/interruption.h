// The scan tool's own answer to the interrupts that a user sends during a
// scan: INT, TERM and HUP, and on Windows the console's Ctrl+C, Ctrl+Break
// and close. A signal handler may do next to nothing safely, so it only
// records the interrupt and wakes a watcher; the scan asks Interrupted()
// between the driver's calls and unwinds through its ordinary clean-up (the
// job cancelled, the temporary file removed, the device released). The
// watcher ends the process itself when that clean-up has not ended within
// kInterruptCleanUpMs, or at once at a second interrupt; no destructor runs
// then, so it first removes what the destructors would have: the page's
// temporary file and the device's lock file. Each system has its file beside
// this one (interruption_posix.cpp, interruption_windows.cpp).
#pragma once

#include <filesystem>
#include <string>

// How long the clean-up after an interrupt may take before the watcher ends
// the process without it: a device that answers has its job cancelled and
// its session closed within two seconds (the driver pauses a second after
// the cancel, which has no reply), while a closing console gives a program
// five seconds before the system ends it.
inline constexpr unsigned kInterruptCleanUpMs = 4000;

// The line that says how an interrupted scan ended, for the interrupt named
// `first`: unwound through its clean-up (`second` null and `overran` false),
// ended at once by a second interrupt named `second`, or ended because its
// clean-up ran past kInterruptCleanUpMs (a device that does not answer, a
// lock still waited for).
std::string InterruptedLine(const char* first, const char* second, bool overran);

// Takes the interrupts for the rest of the process and starts the watcher;
// one that the process was started to ignore (a job in the background, a
// scan under nohup) stays ignored. False when the system refuses.
bool TakeInterrupts();

// Whether an interrupt has come; cheap enough to ask between reads.
bool Interrupted();

// The scan has unwound after an interrupt: writes the one line that says so
// and answers the exit status, 128 + the signal's number. The watcher ends
// the process no more.
int EndInterrupted();

// The page's temporary file, which the watcher removes before it ends the
// process; empty once there is none (the page went under its name, or the
// file was removed).
void SetPendingTemporaryFile(const std::filesystem::path& path);

// The device (as the session was opened with it) whose lock this process
// holds, whose lock file the watcher removes, as the unlock would, before it
// ends the process; empty once the device is unlocked. The driver's default
// device has a lock whose name only the driver knows; the system's release
// of a dead holder's lock is all it gets.
void SetHeldDeviceLock(const std::string& device);
