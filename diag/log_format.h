// The log's own printf: every conversion of the runtime's printf, and "%ws"
// for a wide text (a const WCHAR*, the host's UTF-16), which is narrowed to
// the ANSI code page here, so that callers hand the host's text over as it
// is. Flags, width and precision apply to the narrowed text.
#pragma once

#include <cstdarg>
#include <cstddef>

// Marks a function whose format argument the log's own printf reads, for the
// compiler's format check. That printf follows C99 on both builds; mingw's
// compiler checks plain "printf" formats against the older Windows runtime,
// so there the GNU rules are named.
#ifdef _WIN32
#define QV_LOG_PRINTF(formatIndex, firstValue) __attribute__((format(gnu_printf, formatIndex, firstValue)))
#else
#define QV_LOG_PRINTF(formatIndex, firstValue) __attribute__((format(printf, formatIndex, firstValue)))
#endif

// Formats into `buffer` of `size` bytes, cut to size - 1 characters and
// always terminated (nothing is written when `size` is 0). A null wide text
// reads "(null)". "%n" stores nothing: a log line never writes through its
// arguments. A conversion the runtime does not know is copied as it stands,
// taking no argument. Returns the characters written, NUL not counted.
size_t FormatLogText(char* buffer, size_t size, const char* format, va_list args);
