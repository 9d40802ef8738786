// The system's texts in the tool's: UTF-16 in UTF-8, never with a character
// made up, and the system's reason for an error with its words and number.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

#include "tools/scan/system_text_windows.h"

namespace {

TEST(ScanSystemText, WideTextBecomesUtf8OrNothing)
{
    struct Case {
        const char* name;
        std::wstring wide;
        std::optional<std::string> utf8;
    };
    const Case cases[] = {
        {"nothing", L"", std::string()},
        {"ASCII", L"page.png", std::string("page.png")},
        {"Greek and Chinese", L"\u03a3\u626b", std::string("\xCE\xA3\xE6\x89\xAB")},
        {"a surrogate pair", L"\xD83D\xDCC4", std::string("\xF0\x9F\x93\x84")},
        {"a lone high surrogate", L"a\xD83D", std::nullopt},
        {"a lone low surrogate", L"\xDCC4z", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8Of(c.wide), c.utf8);
    }
}

TEST(ScanSystemText, TheSystemsReasonHasItsWordsAndItsNumber)
{
    const std::string reason = SystemReason(ERROR_ACCESS_DENIED);
    ASSERT_TRUE(reason.starts_with(": ")) << reason;
    EXPECT_TRUE(reason.ends_with(" (system error 5)")) << reason;
    EXPECT_GT(reason.size(), std::string(":  (system error 5)").size()) << "words before the number: " << reason;
    EXPECT_EQ(SystemReason(0xE0001234), ": system error 3758101044") << "a code without a message has its number";
}

}  // namespace
