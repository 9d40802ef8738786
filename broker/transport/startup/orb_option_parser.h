// The start-up options of the broker, read out of a command-line style
// argument vector.
#pragma once

// Reads the options and rewrites *argc and argv in place, so that they hold
// argument 0 and the arguments not consumed, in order:
// - "--" ends the options; it and everything after it are kept;
// - "-initialIOR name=ior" and "-initialIORFile name=file" set the initial
//   reference `name` (a following argument without '=' is reported and
//   skipped; both arguments are consumed either way);
// - "-Dkey=value" and "-Dkey" (empty value) set an option;
// - "-?" prints every module's option help and ends the process with code 0;
// - anything else is kept.
// A count below 1 or a null vector is left as it is.
void parseOrbOptions(int* argc, char** argv);
