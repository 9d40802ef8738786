/*
 * Checks how NetIDFromString turns a backslash-separated list of key:value items into a NetID
 * record. A table of texts is parsed one by one and four fields of the record are compared, then
 * the refusals are tried. Both tests first fill the record with a known octet, which tells a field
 * that was written from one that was left alone.
 */
#include "scanclient/network_address.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(NetIDFromString, SplitsItemsIntoTheRecord)
{
    struct Case {
        const char* name;
        std::string text;
        std::string host;
        uint16_t port;
        std::string mac;
        std::string guid;
    };
    const std::string longName(300, 'h');
    // The numeric rows follow 16-bit arithmetic: 70000 - 65536 gives 4464, and -1 becomes 65535.
    // In "  +81x9" the blanks and the sign are accepted and reading stops at the x, leaving 81.
    const Case cases[] = {
        {"name and port as the driver writes them", "\\name:scanner7\\port:9500", "scanner7", 9500, "", ""},
        {"keys ignore case, values keep theirs", "\\NAME:Scanner7", "Scanner7", 0, "", ""},
        {"later colons belong to the value", "\\macaddr:00:11:22:33:44:55", "", 0, "00:11:22:33:44:55", ""},
        {"name and hostname share the field, the last wins", "\\hostname:a\\name:b", "b", 0, "", ""},
        {"the port keeps its low 16 bits", "\\port:70000", "", 4464, "", ""},
        {"a port reads like a decimal number", "\\port:  +81x9", "", 81, "", ""},
        {"a negative port wraps", "\\port:-1", "", 65535, "", ""},
        {"a port without digits is 0", "\\port:abc", "", 0, "", ""},
        {"a name is cut to its field", "\\name:" + longName, longName.substr(0, 259), 0, "", ""},
        {"a guid is cut to its field", "\\guid:" + std::string(100, 'g'), "", 0, "", std::string(79, 'g')},
        {"items without a colon and unknown keys are skipped", "\\foo\\bar:1", "", 0, "", ""},
        {"empty items are skipped", "\\\\name:x\\\\", "x", 0, "", ""},
        {"an empty name stays empty", "\\name:\\port:8290", "", 8290, "", ""},
        {"text without backslashes is one item", "name:solo", "solo", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetID id;
        // With 0x5A in place beforehand, a field whose key is absent passes as empty or 0 if the
        // parser itself cleared it.
        std::memset(&id, 0x5A, sizeof id);
        ASSERT_EQ(NetIDFromString(c.text.c_str(), &id), S_OK);
        EXPECT_EQ(std::string(id.szName), c.host);
        EXPECT_EQ(id.port, c.port);
        EXPECT_EQ(std::string(id.macaddr), c.mac);
        EXPECT_EQ(std::string(id.guid), c.guid);
    }
}

TEST(NetIDFromString, RefusesMissingTextOrRecordAndLeavesTheRecord)
{
    NetID id;
    std::memset(&id, 0x5A, sizeof id);
    EXPECT_EQ(NetIDFromString("", &id), E_FAIL);
    EXPECT_EQ(NetIDFromString(nullptr, &id), E_FAIL);
    EXPECT_EQ(NetIDFromString("\\name:x", nullptr), E_FAIL);
    // The first octet still holds the fill, so a refused call did not even empty the name.
    EXPECT_EQ(static_cast<unsigned char>(id.szName[0]), 0x5Au);
}

}  // namespace
