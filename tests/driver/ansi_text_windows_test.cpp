// The host's texts narrowed as the registry's narrow calls read them: in the
// process's code page, whatever locale the calling thread has, and never into
// a look-alike.
#include <gtest/gtest.h>

#include <windows.h>

#include "driver/ansi_text.h"

namespace {

// The thread's locale set for the test and put back after it.
class ThreadLocale {
public:
    explicit ThreadLocale(LCID locale) : before_(GetThreadLocale()) { SetThreadLocale(locale); }
    ~ThreadLocale() { SetThreadLocale(before_); }
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;

private:
    LCID before_;
};

TEST(NarrowedText, FollowsTheProcessCodePageAndNotTheThreads)
{
    // "Scanner é" as the process's code page writes it.
    const wchar_t* name = L"Scanner \u00E9";
    char expected[32] = {};
    ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, name, -1, expected, sizeof expected, nullptr, nullptr), 0);

    const ThreadLocale russian(MAKELCID(MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), SORT_DEFAULT));
    ASSERT_NE(GetACP(), 1251u) << "the test needs a process code page other than the thread's";
    const std::optional<NarrowText> narrow = NarrowedText(name);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->text, expected);
    EXPECT_TRUE(narrow->exact);
}

// The system's best fit would make look-alikes of these; each character the
// code page lacks becomes its default character instead, and the text is
// known to be inexact.
TEST(NarrowedText, NoCharacterBecomesALookAlike)
{
    ASSERT_EQ(GetACP(), 1252u) << "the cases are the Western code page's";
    struct Case {
        const char* name;
        const wchar_t* wide;
        const char* narrow;
        bool exact;
    };
    const Case cases[] = {
        {"fullwidth letters", L"\uFF2F\uFF38_VKL", "??_VKL", false},
        {"a letter with a macron", L"Sc\u0101n", "Sc?n", false},
        {"fullwidth digits of an address", L"\uFF11\uFF10.0.0.1", "??.0.0.1", false},
        {"a lone surrogate", L"a\xD800", "a?", false},
        {"the code page's own letters", L"Scanner \u00E9\u20AC", "Scanner \xE9\x80", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<NarrowText> narrow = NarrowedText(c.wide);
        ASSERT_TRUE(narrow);
        EXPECT_EQ(narrow->text, c.narrow);
        EXPECT_EQ(narrow->exact, c.exact);
    }
}

TEST(NarrowedText, EmptyAndNullTextsAreEmptyAndExact)
{
    for (const wchar_t* text : {static_cast<const wchar_t*>(nullptr), L""}) {
        const std::optional<NarrowText> narrow = NarrowedText(text);
        ASSERT_TRUE(narrow);
        EXPECT_EQ(narrow->text, "");
        EXPECT_TRUE(narrow->exact);
    }
}

}  // namespace
