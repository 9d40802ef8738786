#include "driver/ansi_text.h"

std::optional<std::string> NarrowedText(LPCWSTR text)
{
    const int units = lstrlenW(text);
    if (units <= 0) return std::string();
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::nullopt;
    std::string narrow(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, text, units, narrow.data(), bytes, nullptr, nullptr) != bytes)
        return std::nullopt;
    return narrow;
}
