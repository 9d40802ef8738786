/*
 * Converts text between UTF-16 and a single-byte code page one unit at a time, and offers the
 * Win32 calls on top of that. AnsiFromWide and WideFromAnsi hold the whole mapping, with one table
 * serving both directions, and the string helpers and both Win32 calls loop over them. The Win32
 * calls check the code page, then flags, then arguments, and report failure through the last
 * error.
 */
#include "platform/ansi_code_page.h"

#include <cstring>
#include <iterator>

#include "platform/last_error.h"
#include "platform/win32_error.h"

namespace {

// Bytes 0x80 to 0x9F; the five that the code page leaves undefined map to the
// control units of the same number, so that every byte survives a round trip.
constexpr char16_t kHighControlRow[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char kDefaultChar = '?';

bool isAnsiCodePage(UINT codePage)
{
    return codePage == CP_ACP || codePage == CP_THREAD_ACP || codePage == kAnsiCodePage;
}

// Returns 0 so that a caller can write `return fail(...)`. Empty sources are refused, so a
// successful conversion is at least 1 and 0 stays unambiguous.
int fail(DWORD error)
{
    SetLastError(error);
    return 0;
}

} // namespace

std::optional<char> AnsiFromWide(char16_t unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
    // The index gives the byte: 0x20AC is at 0 and becomes 0x80, 0x0153 is at 28 and becomes 0x9C.
    for (size_t i = 0; i < std::size(kHighControlRow); ++i)
        if (kHighControlRow[i] == unit) return static_cast<char>(0x80 + i);
    return std::nullopt;
}

char16_t WideFromAnsi(char byte)
{
    // Where char is signed, byte 0xE9 would be negative and widen to 0xFFE9 without this cast.
    const auto b = static_cast<unsigned char>(byte);
    return b >= 0x80 && b < 0xA0 ? kHighControlRow[b - 0x80] : static_cast<char16_t>(b);
}

std::string NarrowToAnsi(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t unit : text) out += AnsiFromWide(unit).value_or(kDefaultChar);
    return out;
}

std::u16string WidenFromAnsi(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char byte : text) out += WideFromAnsi(byte);
    return out;
}

UINT GetACP() { return kAnsiCodePage; }

int lstrlenW(LPCWSTR text) { return text ? static_cast<int>(std::char_traits<char16_t>::length(text)) : 0; }

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR multi, int bytes,
                        LPCSTR defaultChar, BOOL* usedDefault)
{
    if (!isAnsiCodePage(codePage)) return fail(ERROR_INVALID_PARAMETER);
    if ((flags & ~WC_NO_BEST_FIT_CHARS) != 0) return fail(ERROR_INVALID_FLAGS);
    if (!wide || wideLength == 0 || wideLength < -1 || bytes < 0 || (bytes > 0 && !multi))
        return fail(ERROR_INVALID_PARAMETER);
    // With -1 the NUL is converted too, so "ab" counts as 3 units.
    const size_t units = wideLength == -1 ? static_cast<size_t>(lstrlenW(wide)) + 1 : static_cast<size_t>(wideLength);
    const char replacement = defaultChar ? *defaultChar : kDefaultChar;
    bool replaced = false;
    // Runs before the size query returns, so *usedDefault is also set when only the length is
    // asked for or the buffer is too small.
    for (size_t i = 0; i < units && !replaced; ++i) replaced = !AnsiFromWide(wide[i]);
    if (usedDefault) *usedDefault = replaced ? TRUE : FALSE;
    if (bytes == 0) return static_cast<int>(units);
    if (units > static_cast<size_t>(bytes)) return fail(ERROR_INSUFFICIENT_BUFFER);
    for (size_t i = 0; i < units; ++i) multi[i] = AnsiFromWide(wide[i]).value_or(replacement);
    return static_cast<int>(units);
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multi, int multiLength, LPWSTR wide, int units)
{
    if (!isAnsiCodePage(codePage)) return fail(ERROR_INVALID_PARAMETER);
    if ((flags & ~(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) != 0) return fail(ERROR_INVALID_FLAGS);
    if (!multi || multiLength == 0 || multiLength < -1 || units < 0 || (units > 0 && !wide))
        return fail(ERROR_INVALID_PARAMETER);
    // One byte gives one unit, so this count is also the result length.
    const size_t bytes = multiLength == -1 ? std::strlen(multi) + 1 : static_cast<size_t>(multiLength);
    if (units == 0) return static_cast<int>(bytes);
    if (bytes > static_cast<size_t>(units)) return fail(ERROR_INSUFFICIENT_BUFFER);
    for (size_t i = 0; i < bytes; ++i) wide[i] = WideFromAnsi(multi[i]);
    return static_cast<int>(bytes);
}
