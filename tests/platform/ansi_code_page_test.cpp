/*
 * Tests conversion between UTF-16 and the ANSI code page, whose expected bytes are those of
 * Windows-1252, and the length-prefixed strings of the BSTR functions. The conversion tests go
 * from single bytes to whole strings, then to buffer sizes, flags and refused arguments, checking
 * the last error along with the zero result. The BSTR tests cover stored lengths, embedded NULs,
 * and null or oversized requests.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ansi_code_page.h"
#include "platform/bstr.h"
#include "platform/last_error.h"
#include "platform/win32_error.h"

namespace {

// Converts in one call without asking for the size first: each UTF-16 unit becomes one byte, so a
// buffer of wide.size() bytes is enough. The explicit length keeps a terminating NUL out of the
// result.
std::string narrowed(std::u16string_view wide)
{
    std::string out(wide.size(), '\0');
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out.data(),
                                      static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(static_cast<size_t>(n));
    return out;
}

TEST(AnsiCodePage, EveryByteSurvivesTheRoundTrip)
{
    // The counter is an int because a char could not reach 256 to end the loop.
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        SCOPED_TRACE(b);
        EXPECT_EQ(AnsiFromWide(WideFromAnsi(byte)), byte);
    }
    // The round trip would pass with any one-to-one table, so these three fix actual characters:
    // two whose code point differs from the byte, and one where they are equal.
    EXPECT_EQ(WideFromAnsi('\x80'), u'\u20AC');
    EXPECT_EQ(WideFromAnsi('\x9F'), u'\u0178');
    EXPECT_EQ(WideFromAnsi('\xE9'), u'\u00E9');
}

TEST(AnsiCodePage, UnmappableUnitsBecomeTheDefaultCharacterOneByteEach)
{
    struct Case {
        const char* name;
        std::u16string wide;
        std::string narrow;
    };
    // U+0080 must become "?" because byte 0x80 already means the euro sign. The literal after \xDF
    // is split because the following e would otherwise be read as another hex digit.
    const Case cases[] = {
        {"ASCII", u"OX_VKL 1", "OX_VKL 1"},
        {"Latin-1 letters", u"Gr\u00FC\u00DFe", "Gr\xFC\xDF" "e"},
        {"the code page's own row", u"\u20AC\u2122\u0152", "\x80\x99\x8C"},
        {"outside the code page", u"a\u0101b\u4E2D", "a?b?"},
        {"a C1 control the code page shows otherwise", u"\u0080", "?"},
        {"a surrogate pair is two units", u"x\U0001F600y", "x??y"},
        {"a lone surrogate", u"\xD800", "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(narrowed(c.wide), c.narrow);
        EXPECT_EQ(NarrowToAnsi(c.wide), c.narrow);
    }
}

TEST(AnsiCodePage, WideToMultiByteCountsSizesAndReportsTheDefault)
{
    const char16_t* text = u"caf\u00E9\u0101";
    BOOL usedDefault = FALSE;
    // With no buffer and size 0 the call only counts: five characters and the NUL make 6. The flag
    // is set even so, as U+0101 has no byte in the code page.
    EXPECT_EQ(WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, nullptr, 0, nullptr, &usedDefault), 6)
        << "-1 counts the NUL";
    EXPECT_TRUE(usedDefault);

    char out[8] = "xxxxxxx";
    const char star = '*';
    // The buffer starts full of x, so the comparison below also proves that the NUL was written at
    // index 5.
    EXPECT_EQ(WideCharToMultiByte(kAnsiCodePage, WC_NO_BEST_FIT_CHARS, text, -1, out, sizeof out, &star, nullptr), 6);
    EXPECT_STREQ(out, "caf\xE9*");

    char small[3] = "ab";
    // Six bytes are needed and three are there. The buffer must stay untouched, so converting
    // until the room runs out would fail this test.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, small, sizeof small, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_STREQ(small, "ab") << "left as it was";

    // Set to TRUE beforehand, so that FALSE afterwards shows that the call wrote the flag.
    usedDefault = TRUE;
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"plain", 5, out, sizeof out, nullptr, &usedDefault), 5);
    EXPECT_FALSE(usedDefault);
}

TEST(AnsiCodePage, MultiByteToWideWidensEveryByte)
{
    const char* text = "\x80\xE9\x81z";
    char16_t out[8] = {};
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, nullptr, 0), 5);
    // Byte 0x81 has no character of its own in the code page, yet it widens to U+0081 even when
    // invalid characters are to be reported.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, out, 8), 5);
    EXPECT_EQ(std::u16string(out), u"\u20AC\u00E9\u0081z");
    EXPECT_EQ(WidenFromAnsi(text), u"\u20AC\u00E9\u0081z");
    // An explicit length of 4 counts no NUL, but four units still do not fit in three.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, 4, out, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(AnsiCodePage, RefusesWhatItCannotConvert)
{
    char out[4];
    char16_t wide[4];
    struct Case {
        const char* name;
        std::function<int()> call;
        DWORD error;
    };
    // Each case spoils one argument and keeps the others valid, so the error belongs to that
    // argument. A null buffer is refused here because its size is 4; with size 0 it asks for a
    // count.
    const Case cases[] = {
        {"another code page", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, 4, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"a flag only UTF-8 takes",
         [&] { return WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, u"a", 1, out, 4, nullptr, nullptr); },
         ERROR_INVALID_FLAGS},
        {"null source", [&] { return WideCharToMultiByte(CP_ACP, 0, nullptr, 1, out, 4, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"empty source", [&] { return WideCharToMultiByte(CP_ACP, 0, u"a", 0, out, 4, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"room without a buffer", [&] { return WideCharToMultiByte(CP_ACP, 0, u"a", 1, nullptr, 4, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"negative length", [&] { return MultiByteToWideChar(CP_ACP, 0, "a", -2, wide, 4); }, ERROR_INVALID_PARAMETER},
        {"widening to another code page", [&] { return MultiByteToWideChar(437, 0, "a", 1, wide, 4); },
         ERROR_INVALID_PARAMETER},
        {"widening flags", [&] { return MultiByteToWideChar(CP_ACP, 0x100, "a", 1, wide, 4); }, ERROR_INVALID_FLAGS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared first, since several cases expect the same error and a value left by the
        // previous one would pass.
        SetLastError(0);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(lstrlenW(nullptr), 0);
    EXPECT_EQ(lstrlenW(u"abc"), 3);
}

TEST(Bstr, KeepsItsLengthPrefixAndEmbeddedNuls)
{
    const char16_t units[] = {u'a', 0, u'b', 0, 0};
    // Takes four of the five units, a, NUL, b, NUL, which gives the 8 bytes expected in the
    // prefix.
    UniqueBstr text(SysAllocStringLen(units, 4));
    ASSERT_TRUE(text);
    EXPECT_EQ(SysStringLen(text.get()), 4u) << "NULs inside count";
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(text.get())[-1], 8u) << "the prefix holds the byte count";
    // Both strings are built with a length, because building from the pointer alone would stop
    // after the a.
    EXPECT_EQ(std::u16string(text.get(), 4), std::u16string(units, 4));
    EXPECT_EQ(text.get()[4], 0) << "terminated after its length";
    EXPECT_EQ(lstrlenW(text.get()), 1) << "a C string reader stops at the first NUL";

    UniqueBstr copy(SysAllocString(u"scanner"));
    EXPECT_EQ(SysStringLen(copy.get()), 7u);
    EXPECT_EQ(std::u16string(copy.get()), u"scanner");

    UniqueBstr zeros(SysAllocStringLen(nullptr, 3));
    ASSERT_TRUE(zeros);
    EXPECT_EQ(SysStringLen(zeros.get()), 3u);
    EXPECT_EQ(std::u16string(zeros.get(), 3), std::u16string(3, u'\0'));

    // An empty string is still an allocation, unlike the null that a null source gives, though
    // both report length 0.
    UniqueBstr empty(SysAllocString(u""));
    ASSERT_TRUE(empty);
    EXPECT_EQ(SysStringLen(empty.get()), 0u);
}

TEST(Bstr, NullAndImpossibleLengths)
{
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    // Has no result to compare; the check is that the call returns.
    SysFreeString(nullptr);
    // 0x7FFFFFFF units take 0xFFFFFFFE bytes, and the two of the terminator bring that to
    // 0x100000000, one past the 32-bit range.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x7FFFFFFF), nullptr) << "its byte count would not fit 32 bits";
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFF), nullptr);
}

} // namespace
