// Threads and delays of the broker's operating-system layer. A thread here is
// fire-and-forget: nothing joins the system thread, so whoever needs its end
// waits on something the routine signals (as the thread record does).
#pragma once

#ifndef _WIN32
#include <pthread.h>
#endif

#include <cstdint>
#include <optional>

#include "broker/transport/os/os_status.h"

// A time span in whole seconds and milliseconds.
struct qvOSTime {
    int32_t seconds;
    int32_t milliseconds;
};

// Identifies a started thread for as long as it runs: the system's thread
// handle on Windows, which the thread closes when its routine returns.
#ifdef _WIN32
using qvOSThreadHandle = void*;
#else
using qvOSThreadHandle = pthread_t;
#endif
using qvOSThreadRoutine = void (*)(void* argument);

// Starts a system thread with the default stack size that runs `routine` with
// `argument`, and stores its handle in *thread. `name` and `unused` are not
// read. `priority` is clamped to lowest..highest and taken relative to the
// caller's own (0 keeps it). QVOS_E_NULL_POINTER for a null thread or routine;
// QVOS_E_FAILED when no thread could be made; QVOS_E_PRIORITY when the thread
// runs but its priority could not be set; else QVOS_OK. The routine starts only
// once the priority is settled.
qvOSStatus qvOSThreadStart(qvOSThreadHandle* thread, const char* name, int32_t priority, int32_t unused,
                           qvOSThreadRoutine routine, void* argument);

// The priority a caller's value stands for: -2 (lowest) to 2 (highest).
int32_t qvOSClampPriority(int32_t priority);

// The sleep that qvOSThreadDelay makes of `seconds`: whole seconds and whole
// milliseconds of the fraction, both truncated; cut to the longest sleep.
// Nullopt for a negative or undefined span.
std::optional<uint32_t> qvOSDelayMilliseconds(double seconds);

// Sleeps for `seconds` and returns 0; a span that rounds to 0 milliseconds gives
// up the rest of the time slice. -1 at once for a negative (or undefined) span.
int32_t qvOSThreadDelay(double seconds);

// Gives up the rest of the time slice; 0.
int32_t qvOSThreadYield();

// The sleep that qvOSSleep makes of `time`: seconds x 1000 + milliseconds,
// with a negative total as 0 and a longer one cut to the longest sleep.
uint32_t qvOSSleepMilliseconds(const qvOSTime& time);

// Sleeps for *time; QVOS_E_NULL_POINTER for null, else QVOS_OK.
qvOSStatus qvOSSleep(const qvOSTime* time);
