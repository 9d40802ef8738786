/*
 * Checks the parser and the formatter for REGEDIT4 text without going through the registry API.
 * Hand-written text is parsed and compared field by field, keys built in code are formatted and
 * parsed back, and malformed text must be refused with a message. The last test damages a valid
 * sample at random and requires that whatever still parses survives a further round of formatting
 * and parsing. Comparisons of whole results go through sameKeys.
 */
#include "platform/registry_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/registry_types.h"

namespace {

// Compares exactly and in order: the same keys listed in another order, or a name in another case,
// count as different.
bool sameKeys(const std::vector<RegistryTextKey>& a, const std::vector<RegistryTextKey>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The numbers of values must be equal before the inner loop starts, since it uses one
        // index for both lists.
        if (a[i].path != b[i].path || a[i].remove != b[i].remove || a[i].values.size() != b[i].values.size())
            return false;
        for (size_t j = 0; j < a[i].values.size(); ++j) {
            const RegistryTextValue &x = a[i].values[j], &y = b[i].values[j];
            if (x.name != y.name || x.remove != y.remove || x.type != y.type || x.data != y.data) return false;
        }
    }
    return true;
}

TEST(RegistryText, ParsesTheUsualForms)
{
    // Mixes both kinds of line end and holds a comment line, a value continued over two lines, a
    // deleted value and a deleted key.
    const char* text =
        "REGEDIT4\r\n"
        "\r\n"
        "; a comment\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Key]\n"
        "\"LogFile\"=\"C:\\\\logs\\\\scan.log\"\n"
        "\"LogEnabled\"=dword:00000001\n"
        "@=\"default\"\n"
        "\"Bytes\"=hex:01,02,\\\n"
        "  03\n"
        "\"List\"=hex(7):61,00,00\n"
        "\"Gone\"=-\n"
        "[-HKEY_LOCAL_MACHINE\\Software\\Old]\n";
    std::string error;
    auto keys = ParseRegistryText(text, &error);
    ASSERT_TRUE(keys) << error;
    ASSERT_EQ(keys->size(), 2u);
    const auto& v = (*keys)[0].values;
    ASSERT_EQ(v.size(), 6u);
    // The path has 16 characters, and the length of 17 takes in the literal's own NUL. Quoted text
    // must therefore be stored with a terminator.
    EXPECT_EQ(std::string(v[0].data.begin(), v[0].data.end()), std::string("C:\\logs\\scan.log", 17));
    EXPECT_EQ(v[1].data, (std::vector<BYTE>{1, 0, 0, 0}));
    // The sign @ stands for the key's default value, which has an empty name.
    EXPECT_EQ(v[2].name, "");
    EXPECT_EQ(v[3].type, REG_BINARY);
    EXPECT_EQ(v[3].data, (std::vector<BYTE>{1, 2, 3}));
    EXPECT_EQ(v[4].type, REG_MULTI_SZ);
    EXPECT_TRUE(v[5].remove);
    EXPECT_TRUE((*keys)[1].remove);
    // The minus sign sets the remove flag and is not part of the path.
    EXPECT_EQ((*keys)[1].path, "HKEY_LOCAL_MACHINE\\Software\\Old");
}

TEST(RegistryText, FormatThenParseGivesTheSameBytes)
{
    std::vector<RegistryTextKey> keys(2);
    keys[0].path = "HKEY_CURRENT_USER\\A \"quoted\" key";
    // The text values without a NUL at the end, or with one inside, can't be told apart from
    // ordinary text inside quotes, and the dword of 3 bytes has no dword form. Each must still
    // return with its own type and bytes.
    keys[0].values = {
        {.name = "back\\slash \"q\"", .type = REG_SZ, .data = {'x', '\\', 0}},
        {.name = "no nul", .type = REG_SZ, .data = {'x'}},
        {.name = "inner nul", .type = REG_SZ, .data = {'x', 0, 'y', 0}},
        {.name = "dword", .type = REG_DWORD, .data = {0xEF, 0xBE, 0xAD, 0xDE}},
        {.name = "odd dword", .type = REG_DWORD, .data = {1, 2, 3}},
        {.name = "long", .type = REG_BINARY, .data = std::vector<BYTE>(300, 0x5A)},
        {.name = "other type", .type = 0x1234, .data = {9}},
        {.name = "", .type = REG_SZ, .data = {'d', 0}},
    };
    keys[1].path = "HKEY_CURRENT_USER\\Gone";
    keys[1].remove = true;
    const std::string text = FormatRegistryText(keys);
    std::string error;
    auto parsed = ParseRegistryText(text, &error);
    ASSERT_TRUE(parsed) << error << "\n" << text;
    EXPECT_TRUE(sameKeys(keys, *parsed)) << text;
    // Measures each line without its line feed. The 300 bytes of the value "long" would fill about
    // 900 characters on a single line, so this fails if the data isn't wrapped.
    for (size_t at = 0, next; (next = text.find('\n', at)) != std::string::npos; at = next + 1)
        EXPECT_LE(next - at, 80u) << "hexadecimal data is wrapped";
}

TEST(RegistryText, RefusesMalformedOrOversizedText)
{
    const std::string deep = "REGEDIT4\n[HKEY_LOCAL_MACHINE" + [] {
        std::string s;
        // The loop includes the limit itself, so it adds kMaxRegistryKeyDepth + 1 names below the
        // root.
        for (size_t i = 0; i <= kMaxRegistryKeyDepth; ++i) s += "\\k";
        return s;
    }() + "]\n";
    struct Case { const char* name; std::string text; };
    // The text with a NUL in a value's name needs its length of 46 spelled out, 32 for the header
    // and key lines and 14 for the value's line. Built from the literal alone, the string would
    // end at that NUL.
    const Case cases[] = {
        {"no header", "[HKEY_LOCAL_MACHINE\\A]\n"},
        {"empty text", ""},
        {"value before any key", "REGEDIT4\n\"a\"=dword:1\n"},
        {"bad hex byte", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=hex:0g\n"},
        {"dword too long", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=dword:123456789\n"},
        {"unclosed name", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a=\"x\"\n"},
        {"unclosed key", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\n"},
        {"empty key name", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\\\A]\n"},
        {"key name too long", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + std::string(256, 'k') + "]\n"},
        {"too deep", deep},
        {"continued at end", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=hex:01,\\\n"},
        {"value under deleted key", "REGEDIT4\n[-HKEY_LOCAL_MACHINE\\A]\n\"a\"=-\n"},
        {"unknown escape", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=\"\\n\"\n"},
        {"control character in a value name", std::string("REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\0b\"=dword:1\n", 46)},
        {"control character in a key name", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\tB]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared anew for each case, so that a message left by an earlier one can't pass for
        // this one's.
        std::string error;
        EXPECT_FALSE(ParseRegistryText(c.text, &error));
        EXPECT_FALSE(error.empty());
    }
}

} // namespace

namespace {

// Damaged copies of a valid file: each either parses into keys that format and
// parse back the same, or is refused with a message; none may crash or hang.
TEST(RegistryText, DamagedTextIsParsedOrRefusedNeverMisread)
{
    // Holds each of the main forms (escaped text, dword, wrapped bytes, a typed list, the default
    // value, a deleted value and a deleted key), so that the damage can hit any of them.
    const std::string sample =
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\K]\n\"a\"=\"x\\\\y\\\"z\"\n\"b\"=dword:0000ffff\n"
        "\"c\"=hex:01,02,\\\n  03\n\"d\"=hex(7):61,00,00\n@=\"v\"\n\"e\"=-\n[-HKEY_CURRENT_USER\\Old]\n";
    // Mostly characters that mean something in the format, which upset the parser more often than
    // random bytes would. A list in braces gets no NUL added, so sizeof counts just the characters
    // listed.
    const char replacements[] = {'"', '\\', '[', ']', '=', ',', '\n', ':', '-', '@', 'x', '0', '\0', ' '};
    // A fixed seed gives the same 3000 texts in each run, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 3000; ++round) {
        std::string text = sample;
        // Makes one to three edits, each of them replacing a character, erasing up to four, or
        // inserting one.
        for (int edits = 1 + next() % 3; edits > 0; --edits) {
            const size_t at = next() % text.size();
            switch (next() % 3) {
            case 0: text[at] = replacements[next() % sizeof replacements]; break;
            case 1: text.erase(at, 1 + next() % 4); break;
            default: text.insert(at, 1, replacements[next() % sizeof replacements]); break;
            }
            // The next edit takes its position modulo the text's size, which must not be 0.
            if (text.empty()) text = "x";
        }
        std::string error;
        auto keys = ParseRegistryText(text, &error);
        if (!keys) {
            EXPECT_FALSE(error.empty()) << text;
            continue;
        }
        // The damaged text may be valid with another meaning than the sample, so the result is
        // compared with its own first parse and not with the sample.
        auto again = ParseRegistryText(FormatRegistryText(*keys), &error);
        ASSERT_TRUE(again) << error << "\n" << text;
        EXPECT_TRUE(sameKeys(*keys, *again)) << text;
    }
}

} // namespace
