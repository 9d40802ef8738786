#include "driver/ansi_text.h"

std::optional<NarrowText> NarrowedText(LPCWSTR text)
{
    const int units = lstrlenW(text);
    if (units <= 0) return NarrowText{};
    // UTF-8 shows every character, but takes neither the flag nor the
    // out-flag; other code pages answer through the out-flag.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* const inexact = utf8 ? nullptr : &usedDefault;
    const int bytes = WideCharToMultiByte(CP_ACP, flags, text, units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::nullopt;
    NarrowText narrow{std::string(static_cast<size_t>(bytes), '\0')};
    if (WideCharToMultiByte(CP_ACP, flags, text, units, narrow.text.data(), bytes, nullptr, inexact) != bytes)
        return std::nullopt;
    narrow.exact = !usedDefault;
    return narrow;
}
