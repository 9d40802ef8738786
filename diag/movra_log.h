// The shared data section "MovraLog": which thread of which process began the
// last log line, across every process that loads the driver, so that a line
// gets a banner whenever its writer changes.
#pragma once

#include "platform/windows_types.h"

// The two words of the section: [0] the thread id, [1] the process id. Read
// and written only with atomic operations. When the section cannot be mapped
// the words are the process's own, and banners then follow this process only.
DWORD* MovraLogWords();
