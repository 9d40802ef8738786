// Conversion between the host's UTF-16 text and the ANSI code page, which here
// is always Windows-1252: one byte per UTF-16 unit, and a unit that the code
// page cannot show (a surrogate half among them) becomes the default
// character '?'. Every narrowing and widening of the system goes through here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/windows_types.h"

#ifdef _WIN32
#include <windows.h>
#else
inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT kAnsiCodePage = 1252;
inline constexpr UINT CP_UTF8 = 65001;

inline constexpr DWORD MB_PRECOMPOSED = 0x00000001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;
// Only a UTF-8 code page takes it; the stand-in's, which is never that,
// refuses it as an unknown flag.
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

// The process's ANSI code page: always kAnsiCodePage.
UINT GetACP();

// The code page's byte for `unit`, or nullopt when it has none.
std::optional<char> AnsiFromWide(char16_t unit);
// The UTF-16 unit of a code page byte; every byte has one.
char16_t WideFromAnsi(char byte);

// `text` narrowed unit by unit, '?' standing for what the code page cannot show.
std::string NarrowToAnsi(std::u16string_view text);

// `text` widened byte by byte.
std::u16string WidenFromAnsi(std::string_view text);

// Units before the terminating NUL; 0 for a null text.
int lstrlenW(LPCWSTR text);

// `wideLength` -1 converts through the terminating NUL, which is counted.
// With `bytes` 0 answers the bytes needed and writes nothing. 0 with
// ERROR_INVALID_PARAMETER for a code page other than the ANSI one (CP_ACP,
// CP_THREAD_ACP, 1252), a null or empty source or a bad size,
// ERROR_INVALID_FLAGS for flags other than WC_NO_BEST_FIT_CHARS (there is no
// best fit anyway), ERROR_INSUFFICIENT_BUFFER when the result does not fit (the
// buffer is then left as it was). `defaultChar` (may be null) replaces '?';
// *usedDefault (may be null) tells whether any unit needed it.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR multi, int bytes,
                        LPCSTR defaultChar, BOOL* usedDefault);

// The reverse, as above; every byte has a unit, so MB_ERR_INVALID_CHARS never
// fails a conversion. Flags other than MB_PRECOMPOSED and MB_ERR_INVALID_CHARS
// give ERROR_INVALID_FLAGS.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multi, int multiLength, LPWSTR wide, int units);
#endif
