// The host's texts narrowed in a process whose manifest makes UTF-8 its ANSI
// code page, for which Windows takes neither the no-best-fit flag nor the
// out-flag: every whole character shows as itself, and a lone surrogate half,
// which has no UTF-8 form, is refused rather than made a replacement
// character that would pass for an exact text.
#include <gtest/gtest.h>

#include <windows.h>

#include "driver/ansi_text.h"

namespace {

TEST(NarrowedTextInUtf8, EveryWholeCharacterShowsAsItself)
{
    ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8)) << "the test's manifest asks for UTF-8";
    struct Case {
        const char* name;
        const wchar_t* wide;
        const char* narrow;
    };
    const Case cases[] = {
        {"ASCII", L"OX_VKL", "OX_VKL"},
        {"fullwidth letters, no look-alike of another name", L"\uFF2F\uFF38_VKL", "\xEF\xBC\xAF\xEF\xBC\xB8_VKL"},
        {"a surrogate pair", L"x\U0001F600", "x\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<NarrowText> narrow = NarrowedText(c.wide);
        ASSERT_TRUE(narrow);
        EXPECT_EQ(narrow->text, c.narrow);
        EXPECT_TRUE(narrow->exact);
    }
}

TEST(NarrowedTextInUtf8, ALoneSurrogateIsNoText)
{
    EXPECT_EQ(NarrowedText(L"OX_VK\xD800"), std::nullopt);
}

}  // namespace
