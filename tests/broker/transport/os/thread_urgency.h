// How urgently the system runs a thread, read by each system's own call
// (thread_urgency_posix.cpp, thread_urgency_windows.cpp), so that one test
// of the layer's thread priorities holds for both.
#pragma once

namespace qv::test {

// The calling thread's urgency; a larger value runs sooner.
int ThreadUrgency();

// The largest urgency there is: a thread already there cannot be raised.
int HighestThreadUrgency();

}  // namespace qv::test
