#include "thread_urgency.h"

#include <sys/resource.h>
#include <unistd.h>

namespace qv::test {

// A lower nice value runs sooner; -20 is the lowest.
int ThreadUrgency() { return -getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

int HighestThreadUrgency() { return 20; }

}  // namespace qv::test
