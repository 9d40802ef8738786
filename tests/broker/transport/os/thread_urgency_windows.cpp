/*
 * Answers with Windows's own priority values, where larger already means sooner.
 */
#include "thread_urgency.h"

#include <windows.h>

namespace qv::test {

int ThreadUrgency() { return GetThreadPriority(GetCurrentThread()); }

int HighestThreadUrgency() { return THREAD_PRIORITY_TIME_CRITICAL; }

}  // namespace qv::test
