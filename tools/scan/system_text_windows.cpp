// What the system says, in the tool's text: every conversion from the
// system's UTF-16 is WideCharToMultiByte's, which refuses what UTF-8 cannot
// carry rather than put a replacement character in a name.
#include "tools/scan/system_text_windows.h"

#include <climits>
#include <iterator>

std::optional<std::string> Utf8Of(std::wstring_view wide)
{
    if (wide.empty()) return std::string();
    // The system's texts (a command line, a message) are far below this.
    if (wide.size() > static_cast<size_t>(INT_MAX / 4)) return std::nullopt;
    const int units = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::nullopt;
    std::string text(static_cast<size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), units, text.data(), length, nullptr, nullptr) !=
        length)
        return std::nullopt;
    return text;
}

std::string SystemReason(DWORD error)
{
    wchar_t text[512] = {};
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  static_cast<DWORD>(std::size(text)), nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L'.' ||
                          text[length - 1] == L' '))
        --length;
    const std::string number = "system error " + std::to_string(error);
    const std::optional<std::string> said = Utf8Of(std::wstring_view(text, length));
    return !said || said->empty() ? ": " + number : ": " + *said + " (" + number + ")";
}
