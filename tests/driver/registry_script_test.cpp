/*
 * Holds the registry-script parser to three things: the scanner's own script gives the values and
 * removed keys of the shared class table, a small script shows how quotes and nested keys are
 * read, and a list of malformed inputs is refused. A parse gives an optional, so a refusal is an
 * empty result with no half-read script. Values and removed keys come back in script order, and
 * the tests compare them by position.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "driver/registry_script.h"
#include "driver/scanner_registry_script.h"
#include "tests/driver/registration_script.h"

namespace {

TEST(RegistryScript, TheScannerScriptIsTheClassTableAndRemovesItsOwnKeysWhole)
{
    const std::optional<std::string_view> text = ScannerRegistryScriptText();
    ASSERT_TRUE(text);
    const std::optional<RegistryScript> script = ParseRegistryScript(*text);
    ASSERT_TRUE(script);

    // With the mark passed as the path, the InprocServer32 row expects the mark itself: the parser
    // hands the text on as written, with no real path put in.
    std::vector<RegisteredText> expected = RegisteredTexts(std::string(kRegistryScriptModuleMark));
    // The type library's keys are its registration's, not the script's.
    expected.resize(expected.size() - 2);
    // Of the table's 13 rows 11 are left. The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(script->values.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].key);
        EXPECT_EQ(script->values[i].key, expected[i].key);
        // The parsed name is a string, so the table's null for a default value is compared as "".
        EXPECT_EQ(script->values[i].name, expected[i].name ? expected[i].name : "");
        EXPECT_EQ(script->values[i].text, expected[i].text);
    }
    const std::vector<std::string> removed = {kScannerScriptKeys[0], kScannerScriptKeys[1], kScannerScriptKeys[2]};
    EXPECT_EQ(script->removedKeys, removed) << "CLSID itself stays";
}

TEST(RegistryScript, QuotesAndNesting)
{
    // A and B are marked NoRemove: they form part of the path A\B\C but are not listed for
    // removal.
    const std::optional<RegistryScript> script = ParseRegistryScript(
        "HKCR {\n NoRemove A { NoRemove B { C = s 'it''s' { val V = s '' D } } }\n E }");
    ASSERT_TRUE(script);
    ASSERT_EQ(script->values.size(), 2u);
    EXPECT_EQ(script->values[0].key, "A\\B\\C");
    EXPECT_EQ(script->values[0].text, "it's");
    EXPECT_EQ(script->values[1].name, "V");
    EXPECT_EQ(script->values[1].text, "");
    EXPECT_EQ(script->removedKeys, (std::vector<std::string>{"A\\B\\C", "E"})) << "D goes with C";
}

TEST(RegistryScript, WhatIsNoScriptIsRefusedWhole)
{
    // One character over the 255 that the registry allows in a key name.
    const std::string longName(256, 'k');
    // The root's brace and the 600 in the loop are closed by 601 others, so the braces balance and
    // the depth alone is left as the reason to refuse.
    std::string deep = "HKCR {";
    for (int i = 0; i < 600; ++i) deep += " K {";
    for (int i = 0; i <= 600; ++i) deep += " }";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"another root", "HKLM { A = s 'x' }"},
        {"unclosed root", "HKCR { A = s 'x'"},
        {"unclosed key", "HKCR { A { B = s 'x' }"},
        {"unended text", "HKCR { A = s 'x }"},
        {"a value of another type", "HKCR { A = d '1' }"},
        {"a value without a name", "HKCR { A { val = s 'x' } }"},
        {"words after the root", "HKCR { } HKCR { }"},
        {"a byte outside ASCII", "HKCR { A = s '\xD0\xA2' }"},
        {"a key name longer than the registry's", "HKCR { " + longName + " }"},
        {"keys nested deeper than the registry's", deep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ParseRegistryScript(c.text));
    }
}

}  // namespace
