// The host's texts narrowed as the registry's narrow calls read them: in the
// process's code page, whatever locale the calling thread has.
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
    EXPECT_EQ(NarrowedText(name), std::string(expected));
}

TEST(NarrowedText, EmptyAndNullTextsAreEmpty)
{
    EXPECT_EQ(NarrowedText(nullptr), std::string());
    EXPECT_EQ(NarrowedText(L""), std::string());
}

}  // namespace
