#include "platform/registry_text.h"

#include <algorithm>
#include <cstdio>

#include "platform/registry_types.h"

namespace {

constexpr std::string_view kHeader = "REGEDIT4";
// Hexadecimal data is wrapped before this column, as the registry editor does.
constexpr size_t kHexLineWidth = 76;

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text at the start of `s` (which begins with '"'), resolving
// \\ and \"; advances `s` past the closing quote.
std::optional<std::string> readQuoted(std::string_view& s)
{
    std::string out;
    for (size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return out;
        }
        if (c == '\\') {
            if (++i == s.size()) return std::nullopt;
            c = s[i];
            if (c != '\\' && c != '"') return std::nullopt;
        }
        out += c;
    }
    return std::nullopt;
}

// The registry never stores a name with a control character.
bool printable(std::string_view name)
{
    return std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool checkPath(std::string_view path)
{
    if (!printable(path)) return false;
    size_t depth = 0;
    while (true) {
        size_t cut = path.find('\\');
        std::string_view component = path.substr(0, cut);
        if (component.empty() || component.size() > kMaxRegistryKeyNameLength) return false;
        if (++depth > kMaxRegistryKeyDepth + 1) return false;  // +1: the root's own name
        if (cut == std::string_view::npos) return true;
        path.remove_prefix(cut + 1);
    }
}

// Comma-separated two-digit hexadecimal bytes, blanks allowed around them.
bool readHexBytes(std::string_view s, std::vector<BYTE>& out)
{
    s = trimmed(s);
    if (s.empty()) return true;
    while (true) {
        size_t cut = s.find(',');
        std::string_view item = trimmed(s.substr(0, cut));
        if (item.size() != 2 || hexValue(item[0]) < 0 || hexValue(item[1]) < 0) return false;
        if (out.size() >= kMaxRegistryValueBytes) return false;
        out.push_back(static_cast<BYTE>(hexValue(item[0]) << 4 | hexValue(item[1])));
        if (cut == std::string_view::npos) return true;
        s.remove_prefix(cut + 1);
    }
}

// The data part of a value line, after its '='.
bool readData(std::string_view s, RegistryTextValue& v)
{
    s = trimmed(s);
    if (s == "-") {
        v.remove = true;
        return true;
    }
    if (!s.empty() && s.front() == '"') {
        std::optional<std::string> text = readQuoted(s);
        if (!text || !trimmed(s).empty() || text->size() >= kMaxRegistryValueBytes) return false;
        v.type = REG_SZ;
        v.data.assign(text->begin(), text->end());
        v.data.push_back(0);
        return true;
    }
    if (s.starts_with("dword:")) {
        std::string_view digits = s.substr(6);
        if (digits.empty() || digits.size() > 8) return false;
        uint32_t value = 0;
        for (char c : digits) {
            if (hexValue(c) < 0) return false;
            value = value << 4 | static_cast<uint32_t>(hexValue(c));
        }
        v.type = REG_DWORD;
        v.data = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                  static_cast<BYTE>(value >> 24)};
        return true;
    }
    if (s.starts_with("hex:")) {
        v.type = REG_BINARY;
        return readHexBytes(s.substr(4), v.data);
    }
    if (s.starts_with("hex(")) {
        size_t close = s.find("):");
        if (close == std::string_view::npos || close == 4 || close > 12) return false;
        uint32_t type = 0;
        for (char c : s.substr(4, close - 4)) {
            if (hexValue(c) < 0) return false;
            type = type << 4 | static_cast<uint32_t>(hexValue(c));
        }
        v.type = type;
        return readHexBytes(s.substr(close + 2), v.data);
    }
    return false;
}

// Splits a value line into its name and the data part after '='.
bool splitValueLine(std::string_view line, std::string& name, std::string_view& data)
{
    if (line.front() == '@') {
        line.remove_prefix(1);
        name.clear();
    } else {
        std::optional<std::string> quoted = readQuoted(line);
        if (!quoted || quoted->size() > kMaxRegistryValueNameLength || !printable(*quoted)) return false;
        name = std::move(*quoted);
    }
    line = trimmed(line);
    if (line.empty() || line.front() != '=') return false;
    data = trimmed(line.substr(1));
    return true;
}

bool readValueLine(std::string_view line, RegistryTextValue& v)
{
    std::string_view data;
    return splitValueLine(line, v.name, data) && readData(data, v);
}

// Only hexadecimal data continues on the next line after a trailing '\'; a
// quoted text may end with an escaped backslash of its own.
bool isHexValueLine(std::string_view line)
{
    std::string name;
    std::string_view data;
    return splitValueLine(line, name, data) && data.starts_with("hex");
}

void appendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
}

// A REG_SZ value whose bytes are one NUL-terminated line of text is written
// as a quoted string; anything else in hexadecimal, so every byte survives.
bool writableAsText(const RegistryTextValue& v)
{
    if (v.type != REG_SZ || v.data.empty() || v.data.back() != 0) return false;
    return std::none_of(v.data.begin(), v.data.end() - 1, [](BYTE b) { return b < 0x20; });
}

void appendHex(std::string& out, const RegistryTextValue& v)
{
    char prefix[24];
    if (v.type == REG_BINARY)
        std::snprintf(prefix, sizeof prefix, "hex:");
    else
        std::snprintf(prefix, sizeof prefix, "hex(%x):", v.type);
    out += prefix;
    size_t column = out.size() - out.rfind('\n') - 1;
    for (size_t i = 0; i < v.data.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", v.data[i]);
        out += byte;
        column += 2;
        if (i + 1 == v.data.size()) break;
        out += ',';
        ++column;
        if (column + 3 > kHexLineWidth) {
            out += "\\\n  ";
            column = 2;
        }
    }
}

} // namespace

bool ForEachRegistryTextKey(std::string_view text, std::string* error,
                            const std::function<bool(RegistryTextKey&)>& take)
{
    std::optional<RegistryTextKey> current;
    bool headerSeen = false;
    size_t lineNumber = 0;
    auto fail = [&](const char* what) {
        if (error) *error = "line " + std::to_string(lineNumber) + ": " + what;
        return false;
    };
    auto nextLine = [&text, &lineNumber]() {
        size_t cut = text.find('\n');
        std::string_view line = text.substr(0, cut);
        text.remove_prefix(cut == std::string_view::npos ? text.size() : cut + 1);
        ++lineNumber;
        return trimmed(line);
    };

    while (!text.empty()) {
        std::string_view first = nextLine();
        if (first.empty() || first.front() == ';') continue;
        if (!headerSeen) {
            if (first != kHeader) return fail("not REGEDIT4 text");
            headerSeen = true;
            continue;
        }
        if (first.front() == '[') {
            if (first.back() != ']') return fail("key line without its closing bracket");
            RegistryTextKey key;
            std::string_view path = first.substr(1, first.size() - 2);
            if (!path.empty() && path.front() == '-') {
                key.remove = true;
                path.remove_prefix(1);
            }
            if (!checkPath(path)) return fail("key path empty, too deep or with a name too long");
            key.path = path;
            key.line = lineNumber;
            if (current && !take(*current)) return false;
            current = std::move(key);
            continue;
        }
        if (first.front() != '"' && first.front() != '@') return fail("neither a key nor a value");
        if (!current) return fail("value before any key");
        std::string line(first);
        if (isHexValueLine(line)) {
            while (!line.empty() && line.back() == '\\') {
                line.pop_back();
                if (line.size() > 4 * kMaxRegistryValueBytes) return fail("value too long");
                if (text.empty()) return fail("continued line at the end of the text");
                line += nextLine();
            }
        }
        RegistryTextValue value;
        if (!readValueLine(line, value)) return fail("value line malformed or too long");
        if (current->remove) return fail("value under a key that is being deleted");
        current->values.push_back(std::move(value));
    }
    if (!headerSeen) return fail("not REGEDIT4 text");
    return !current || take(*current);
}

std::optional<std::vector<RegistryTextKey>> ParseRegistryText(std::string_view text, std::string* error)
{
    std::vector<RegistryTextKey> keys;
    const bool parsed = ForEachRegistryTextKey(text, error, [&keys](RegistryTextKey& key) {
        keys.push_back(std::move(key));
        return true;
    });
    if (!parsed) return std::nullopt;
    return keys;
}

std::string FormatRegistryText(const std::vector<RegistryTextKey>& keys)
{
    std::string out(kHeader);
    out += "\n\n";
    for (const RegistryTextKey& key : keys) AppendRegistryTextKey(out, key);
    return out;
}

void AppendRegistryTextKey(std::string& out, const RegistryTextKey& key)
{
    out += key.remove ? "[-" : "[";
    out += key.path;
    out += "]\n";
    for (const RegistryTextValue& v : key.values) {
        if (v.name.empty())
            out += '@';
        else
            appendQuoted(out, v.name);
        out += '=';
        if (v.remove)
            out += '-';
        else if (writableAsText(v))
            appendQuoted(out, std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size() - 1));
        else if (v.type == REG_DWORD && v.data.size() == 4) {
            char dword[16];
            std::snprintf(dword, sizeof dword, "dword:%08x",
                          v.data[0] | v.data[1] << 8 | v.data[2] << 16 | static_cast<uint32_t>(v.data[3]) << 24);
            out += dword;
        } else
            appendHex(out, v);
        out += '\n';
    }
    out += '\n';
}
