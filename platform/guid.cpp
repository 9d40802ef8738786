/*
 * Converts GUIDs to and from their braced text. Parsing checks the length, braces and dashes
 * first, then reads each field at its fixed offset.
 */
#include "platform/guid.h"

#include <cstdio>

std::string GuidToString(REFGUID g)
{
    char text[kGuidTextLength + 1];
    // Data1 is an unsigned long on Windows.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads `digits` hexadecimal digits at `pos`; false on any other character.
bool readHex(std::string_view text, size_t pos, size_t digits, uint32_t& out)
{
    out = 0;
    for (size_t i = 0; i < digits; ++i) {
        int d = hexDigit(text[pos + i]);
        if (d < 0) return false;
        out = out << 4 | static_cast<uint32_t>(d);
    }
    return true;
}

} // namespace

std::optional<GUID> GuidFromString(std::string_view text)
{
    // The length comes first, since front(), back() and all the fixed offsets below rely on it.
    if (text.size() != kGuidTextLength || text.front() != '{' || text.back() != '}') return std::nullopt;
    for (size_t dash : {9u, 14u, 19u, 24u})
        if (text[dash] != '-') return std::nullopt;

    GUID g{};
    uint32_t v = 0;
    if (!readHex(text, 1, 8, v)) return std::nullopt;
    g.Data1 = v;
    if (!readHex(text, 10, 4, v)) return std::nullopt;
    g.Data2 = static_cast<WORD>(v);
    if (!readHex(text, 15, 4, v)) return std::nullopt;
    g.Data3 = static_cast<WORD>(v);
    // Where each byte's two digits start: the step from 22 to 25 skips the dash at 24, and the
    // last pair ends at 36, just before the closing brace.
    static constexpr size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (size_t i = 0; i < 8; ++i) {
        if (!readHex(text, kByteAt[i], 2, v)) return std::nullopt;
        g.Data4[i] = static_cast<BYTE>(v);
    }
    return g;
}
