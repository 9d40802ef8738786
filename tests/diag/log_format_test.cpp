// The log's formatter: the runtime's conversions as printf gives them, and a
// wide text for "%ws" narrowed to the ANSI code page, with its flags, width
// and precision; cut at the buffer's end, never writing through "%n".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "diag/log_format.h"
#include "tests/diag/log_fixture.h"
#include "platform/debug_sink.h"

namespace {

// Formats into a buffer of `size` bytes and returns the text before the terminator. The
// formatter's result has to be the length stored, not the length wanted: "abcdef-12" in 6 bytes
// gives 5, where vsnprintf would report 9.
std::string formatted(size_t size, const char* format, ...)
{
    // Filled with a nonzero byte, so a zero inside the buffer can only have come from the
    // formatter.
    std::string buffer(size, '\x7f');
    va_list args;
    va_start(args, format);
    const size_t n = FormatLogText(buffer.data(), size, format, args);
    va_end(args);
    // A size of 0 leaves no room for a terminator, so there is none to check.
    if (size == 0) return buffer;
    EXPECT_EQ(buffer[n], '\0');
    return buffer.substr(0, n);
}

std::string viaPrintf(const char* format, ...) QV_LOG_PRINTF(1, 2);
std::string viaPrintf(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

const WCHAR kTag[] = {'C', 'C', 'D', ' ', 'T', 'y', 'p', 'e', 0};

TEST(LogFormat, RuntimeConversionsComeOutAsPrintfGivesThem)
{
    struct Case {
        const char* name;
        std::string got, want;
    };
    // The wanted texts come from the runtime itself, so platform forms such as a null "%p" need
    // not be spelled out. Short sizes must wrap: 300 as "%hhd" is 44 and 70000 as "%hd" is 4464. A
    // star takes an int ahead of its value, so "[%-*.*f]" uses 8, 1 and then 2.25; missing one
    // would shift the arguments after it.
    const Case cases[] = {
        {"ints and longs", formatted(256, "%d %ld %lld %u %x %X %o", -7, -8L, -9LL, 7u, 0xbeefu, 0xbeefu, 8u),
         viaPrintf("%d %ld %lld %u %x %X %o", -7, -8L, -9LL, 7u, 0xbeefu, 0xbeefu, 8u)},
        {"sizes", formatted(256, "%zu %hhd %hd %jd %td", sizeof(long), 300, 70000, intmax_t{-1}, ptrdiff_t{-2}),
         viaPrintf("%zu %hhd %hd %jd %td", sizeof(long), 300, 70000, intmax_t{-1}, ptrdiff_t{-2})},
        {"flags, width, precision", formatted(256, "[%-6d][%06.2f][%+d][%#x][% d][%.3s]", 42, 3.14159, 5, 255u, 9, "abcdef"),
         viaPrintf("[%-6d][%06.2f][%+d][%#x][% d][%.3s]", 42, 3.14159, 5, 255u, 9, "abcdef")},
        {"star width and precision", formatted(256, "[%*d][%.*s][%-*.*f]", 5, 1, 2, "xyz", 8, 1, 2.25),
         viaPrintf("[%*d][%.*s][%-*.*f]", 5, 1, 2, "xyz", 8, 1, 2.25)},
        {"negative star precision is none", formatted(256, "[%.*s]", -1, "abc"), viaPrintf("[%.*s]", -1, "abc")},
        {"floats", formatted(256, "%e %g %a %Lf", 1.5, 0.0001, 1.0, 2.5L), viaPrintf("%e %g %a %Lf", 1.5, 0.0001, 1.0, 2.5L)},
        {"chars, texts, percent", formatted(256, "%c%s%%%5s|", 'a', "bc", "d"), viaPrintf("%c%s%%%5s|", 'a', "bc", "d")},
        {"pointer", formatted(256, "%p", static_cast<void*>(nullptr)), viaPrintf("%p", static_cast<void*>(nullptr))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(LogFormat, WideTextIsNarrowedInTheFormatter)
{
    // 0x263A has no character in the code page and becomes a question mark; the accented e becomes
    // the single byte e9.
    const WCHAR unshown[] = {u'a', 0x263A, u'\u00e9', 0};
    struct Case {
        const char* name;
        std::string got, want;
    };
    // The tag has 8 characters, so width 10 puts two spaces before it, while "%-4.2ws" cuts it to
    // CC and pads on the right to 4. The number after the first tag shows that the wide text used
    // up exactly one argument.
    const Case cases[] = {
        {"a tag between numbers", formatted(256, "%d GetHWPropValue pszTagString %ws %d", 1, kTag, 2),
         "1 GetHWPropValue pszTagString CCD Type 2"},
        {"width and precision", formatted(256, "[%10ws][%-4.2ws]", kTag, kTag), "[  CCD Type][CC  ]"},
        {"null text", formatted(256, "pszString%ws.", static_cast<const WCHAR*>(nullptr)), "pszString(null)."},
        {"empty text", formatted(256, "[%ws]", u""), "[]"},
        {"what the code page cannot show", formatted(256, "%ws", unshown), "a?\xe9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(LogFormat, CutAtTheBufferNeverWrittenThroughOrPast)
{
    // Six bytes hold five characters and the terminator; in the next case the cut falls inside the
    // wide text.
    EXPECT_EQ(formatted(6, "%s-%d", "abcdef", 12), "abcde");
    EXPECT_EQ(formatted(6, "ab%wscd", kTag), "abCCD");
    EXPECT_EQ(formatted(1, "%d", 5), "");
    EXPECT_EQ(formatted(0, "%d", 5), "") << "no byte written for a size of 0";
    int stored = 17;
    // The pointer must still be taken from the arguments, or "%d" would print part of it instead
    // of 3.
    EXPECT_EQ(formatted(64, "a%nb%d", &stored, 3), "ab3");
    EXPECT_EQ(stored, 17) << "%n stores nothing";
    EXPECT_EQ(formatted(64, "%wc|%y|%", 5), "%wc|%y|%") << "unknown conversions stand as written";
}

using LogWide = LogTest;

TEST_F(LogWide, PrintWideWritesTheNarrowedLine)
{
    WriteSettings(1, 0x10000040, kLogDestinationDebugger);
    CLogSettings::GetInstance(kDriverClsid);
    CLog log;
    SameWriterAsLast();
    DebugSinkCapture capture;
    // Level 0x40 names no category and still passes the mask 0x10000040, because it counts as the
    // default category. The log adds the newline itself.
    log.PrintWide(0x40, "SetControlPanelDestinationString not supported dwIndex %d pszString%ws", 3, kTag);
    EXPECT_EQ(capture.text(), "SetControlPanelDestinationString not supported dwIndex 3 pszStringCCD Type\n");
}

}  // namespace
