// A static library that both the loader's probe module and its test host link.
// Its static object reports when it is built and destroyed, in which file, and its counter
// tells whose copy a caller reached. Reports go to the debugger output and,
// when QVAIO_PROBE_LOG names a file, are appended to it as well (what a
// process reports while it exits reaches no capture).
#pragma once

// Adds one to this copy's counter.
void ProbeCount();
// This copy's counter.
int ProbeCounter();
// "probe: <event>\n".
void ProbeReport(const char* event);
