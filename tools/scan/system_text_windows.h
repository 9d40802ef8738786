// What the system says, in the tool's text (tool_text.h): its wide texts in
// UTF-8, and its own message for an error code. Windows only.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

// `wide` in UTF-8; nothing when it is not UTF-16 (a surrogate without its
// pair), which no UTF-8 text can carry unchanged.
std::optional<std::string> Utf8Of(std::wstring_view wide);

// The system's message for `error` and its number, led by ": ", as the tool's
// messages end with a reason: ": Access denied (system error 5)"; the number
// alone when the system has no message for it.
std::string SystemReason(DWORD error);
