// The host's UTF-16 texts in the process's ANSI code page, the one that the
// registry's narrow calls, the log and the device's settings use. The
// conversion is asked for its size first, since a character of the code
// page may take more than one byte.
#pragma once

#include <optional>
#include <string>

#include "platform/ansi_code_page.h"

// `text` up to its NUL, what the code page cannot show becoming its default
// character; an empty string for a null or empty text, nullopt when the
// system cannot convert it.
std::optional<std::string> NarrowedText(LPCWSTR text);
