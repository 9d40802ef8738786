// Items are read in place, so parsing needs no copy of the text and cannot
// run out of memory.
#include "scanclient/network_address.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr char kItemSeparator = '\\';
constexpr char kKeySeparator = ':';

bool sameKey(std::string_view key, std::string_view name)
{
    return key.size() == name.size() &&
           std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(a) == lower(b);
           });
}

template <size_t N>
void copyCut(char (&field)[N], std::string_view value)
{
    const size_t n = std::min(value.size(), N - 1);
    std::memcpy(field, value.data(), n);
    field[n] = '\0';
}

bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// As a decimal reader does: leading blanks, one sign, digits up to the first
// other character, none giving 0. Only the low 16 bits are kept, and they
// depend on nothing above them, so the sum never overflows.
uint16_t portValue(std::string_view value)
{
    size_t i = 0;
    while (i < value.size() && isBlank(value[i])) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    uint32_t n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) n = (n * 10 + uint32_t(value[i] - '0')) & 0xFFFF;
    return static_cast<uint16_t>(negative ? 0x10000 - n : n);
}

void takeItem(std::string_view item, NetID& id)
{
    const size_t colon = item.find(kKeySeparator);
    if (colon == std::string_view::npos) return;
    const std::string_view key = item.substr(0, colon);
    const std::string_view value = item.substr(colon + 1);
    if (sameKey(key, "name") || sameKey(key, "hostname")) copyCut(id.szName, value);
    else if (sameKey(key, "port")) id.port = portValue(value);
    else if (sameKey(key, "macaddr")) copyCut(id.macaddr, value);
    else if (sameKey(key, "guid")) copyCut(id.guid, value);
}

}  // namespace

HRESULT NetIDFromString(const char* text, NetID* out)
{
    if (out == nullptr || text == nullptr || text[0] == '\0') return E_FAIL;
    *out = NetID{};
    std::string_view rest(text);
    while (!rest.empty()) {
        const size_t end = std::min(rest.find(kItemSeparator), rest.size());
        if (end > 0) takeItem(rest.substr(0, end), *out);
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return S_OK;
}
