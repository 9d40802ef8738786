// The host's UTF-16 texts in the process's ANSI code page, the one that the
// registry's narrow calls, the log and the device's settings use. The
// conversion is asked for its size first, since a character of the code
// page may take more than one byte, and it never picks a look-alike: a
// character that the code page cannot show becomes the code page's default
// character and the text is known to be inexact, so that a text naming a
// device is refused rather than taken for another device's name.
#pragma once

#include <optional>
#include <string>

#include "platform/ansi_code_page.h"

struct NarrowText {
    std::string text;
    // Every character of the host's text shows as itself in `text`.
    bool exact = true;
};

// `text` up to its NUL; an empty, exact text for a null or empty text,
// nullopt when the system cannot convert it (under a UTF-8 code page a lone
// surrogate, which that code page refuses rather than replaces).
std::optional<NarrowText> NarrowedText(LPCWSTR text);
