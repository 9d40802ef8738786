// qvreg: the registry from the command line. Users turn the driver's log on
// and describe their devices with it; it works on the registry files of the
// state folder ($QVAIO_ROOT) like the driver itself.
//
//   qvreg import FILE|-                 apply a REGEDIT4 .reg text
//   qvreg export KEY [FILE|-]           write KEY and everything below it
//   qvreg set KEY NAME TYPE VALUE...    TYPE: REG_SZ REG_DWORD REG_BINARY REG_MULTI_SZ
//   qvreg query KEY NAME                print the value's type and data
//   qvreg delete KEY NAME               delete one value
//
// KEY starts with its root: HKEY_LOCAL_MACHINE (HKLM), HKEY_CURRENT_USER
// (HKCU) or HKEY_CLASSES_ROOT (HKCR). "@" names a key's default value.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_import_export.h"
#include "platform/registry_types.h"

namespace {

// Runs one registry command per call and exits with 0 on success, 1 when an operation fails and 2
// when the command line is malformed. main picks the command by its name and argument count; set,
// query and delete then go through openKey, while import and export hand whole texts to the
// registry library. valueData turns argument text into the stored bytes and printValue turns
// stored bytes back into text, so the two must agree on each type's layout.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int usage()
{
    std::cerr << "usage: qvreg import FILE|-\n"
                 "       qvreg export KEY [FILE|-]\n"
                 "       qvreg set KEY NAME REG_SZ|REG_DWORD|REG_BINARY|REG_MULTI_SZ VALUE...\n"
                 "       qvreg query KEY NAME\n"
                 "       qvreg delete KEY NAME\n";
    return kExitUsage;
}

int fail(const std::string& what, LSTATUS rc)
{
    std::cerr << "qvreg: " << what << " (error " << rc << ")\n";
    return kExitFailure;
}

// The registry calls know a key's default value by an empty name.
std::string valueName(const std::string& arg) { return arg == "@" ? "" : arg; }

// Closes the key on every way out of a command. Pass it by reference: a copy would close the same
// handle twice.
struct OpenedKey {
    HKEY key = nullptr;
    ~OpenedKey()
    {
        if (key) RegCloseKey(key);
    }
};

// Opens KEY, creating it when asked; prints the failure itself.
std::optional<LSTATUS> openKey(const std::string& path, bool create, OpenedKey& out)
{
    std::string below;
    HKEY root = SplitRootedRegistryPath(path, below);
    if (!root) {
        std::cerr << "qvreg: " << path << ": no registry root\n";
        return ERROR_INVALID_PARAMETER;
    }
    LSTATUS rc = create ? RegCreateKeyExA(root, below.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                          nullptr, &out.key, nullptr)
                        : RegOpenKeyExA(root, below.c_str(), 0, KEY_ALL_ACCESS, &out.key);
    if (rc != ERROR_SUCCESS) {
        fail(path, rc);
        return rc;
    }
    // Empty means success, so a caller's `if (openKey(...))` is its failure branch, with the
    // message already printed.
    return std::nullopt;
}

// Takes two digits per byte: "0aff" gives 0A FF, and an empty text gives no bytes. An odd length,
// or a pair that strtoul does not read to its end, such as "0g", refuses the whole text.
std::optional<std::vector<BYTE>> hexBytes(const std::string& text)
{
    if (text.size() % 2) return std::nullopt;
    std::vector<BYTE> out;
    for (size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        unsigned long v = std::strtoul(pair.c_str(), &end, 16);
        if (*end) return std::nullopt;
        out.push_back(static_cast<BYTE>(v));
    }
    return out;
}

// The value bytes for TYPE from the command's VALUE arguments.
std::optional<std::pair<DWORD, std::vector<BYTE>>> valueData(const std::string& type,
                                                              const std::vector<std::string>& values)
{
    if (type == "REG_SZ" && values.size() == 1) {
        std::vector<BYTE> data(values[0].begin(), values[0].end());
        // The terminating zero belongs to the stored data: "ab" is kept as three bytes.
        data.push_back(0);
        return std::pair{REG_SZ, data};
    }
    if (type == "REG_DWORD" && values.size() == 1) {
        char* end = nullptr;
        // Base 0 lets the prefix choose: "16" and "0x10" are both 16, and "010" is 8. The wide
        // type keeps 0x100000000 visible as too large instead of clamping it. An empty text needs
        // its own test, since its end pointer also stands at a zero.
        unsigned long long v = std::strtoull(values[0].c_str(), &end, 0);
        if (values[0].empty() || *end || v > 0xFFFFFFFFull) return std::nullopt;
        // Lowest byte first, as printValue reads it: 0x12345678 is stored as 78 56 34 12.
        return std::pair{REG_DWORD, std::vector<BYTE>{static_cast<BYTE>(v), static_cast<BYTE>(v >> 8),
                                                      static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)}};
    }
    if (type == "REG_BINARY" && values.size() == 1) {
        std::optional<std::vector<BYTE>> bytes = hexBytes(values[0]);
        if (!bytes) return std::nullopt;
        return std::pair{REG_BINARY, *bytes};
    }
    // Takes any number of values, each closed by a zero, with one more closing the list: "a" and
    // "b" give a 0 b 0 0. No values give a single zero, an empty list.
    if (type == "REG_MULTI_SZ") {
        std::vector<BYTE> data;
        for (const std::string& s : values) {
            data.insert(data.end(), s.begin(), s.end());
            data.push_back(0);
        }
        data.push_back(0);
        return std::pair{REG_MULTI_SZ, data};
    }
    return std::nullopt;
}

void printValue(DWORD type, const std::vector<BYTE>& data)
{
    auto text = [&](size_t from, size_t to) { return std::string(data.begin() + from, data.begin() + to); };
    if (type == REG_DWORD && data.size() == 4) {
        // The top byte is widened before its shift; as a promoted int, a value from 0x80 up would
        // reach the sign bit.
        DWORD v = data[0] | data[1] << 8 | data[2] << 16 | static_cast<DWORD>(data[3]) << 24;
        std::printf("REG_DWORD 0x%x\n", v);
    } else if (type == REG_SZ) {
        // Bounded by the size as well as by the zero, since stored data may lack its terminator.
        size_t end = 0;
        while (end < data.size() && data[end]) ++end;
        std::printf("REG_SZ %s\n", text(0, end).c_str());
    } else if (type == REG_MULTI_SZ) {
        std::printf("REG_MULTI_SZ");
        // An empty string ends the list, so the closing zero prints nothing.
        for (size_t at = 0; at < data.size() && data[at];) {
            size_t end = at;
            while (end < data.size() && data[end]) ++end;
            std::printf(" %s", text(at, end).c_str());
            at = end + 1;
        }
        std::printf("\n");
    } else {
        // Also takes a REG_DWORD that is not four bytes long, which shows as its type number and
        // raw bytes.
        std::printf(type == REG_BINARY ? "REG_BINARY " : "0x%x ", type);
        for (BYTE b : data) std::printf("%02x", b);
        std::printf("\n");
    }
}

// The whole of `in`, or nullopt past the size of a root file: no .reg text
// the registry could keep is longer, and a device or a pipe may never end.
std::optional<std::string> readBounded(std::istream& in)
{
    std::string text;
    char chunk[65536];
    // The last, short chunk makes read fail but leaves its count: 70000 bytes come as 65536, then
    // 4464, then 0, which ends the loop. The size is tested before appending, so the text never
    // outgrows the limit.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        if (text.size() + static_cast<size_t>(in.gcount()) > kMaxRegistryFileBytes) return std::nullopt;
        text.append(chunk, static_cast<size_t>(in.gcount()));
    }
    return text;
}

int importCommand(const std::string& file)
{
    std::optional<std::string> text;
    if (file == "-") {
        text = readBounded(std::cin);
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in) return fail("cannot read " + file, ERROR_FILE_NOT_FOUND);
        text = readBounded(in);
    }
    if (!text) return fail(file + ": longer than any registry file (" + std::to_string(kMaxRegistryFileBytes) + " bytes)", ERROR_INVALID_PARAMETER);
    std::string error;
    LSTATUS rc = ImportRegistryText(*text, &error);
    if (rc != ERROR_SUCCESS) return fail(error.empty() ? "import failed" : file + ": " + error, rc);
    return 0;
}

int exportCommand(const std::string& key, const std::string& file)
{
    std::string text;
    LSTATUS rc = ExportRegistryText(key, text);
    if (rc != ERROR_SUCCESS) return fail(key, rc);
    if (file == "-") {
        std::cout << text;
        return 0;
    }
    // Opened only after the export succeeded, so a bad KEY does not empty an existing file.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // Flushed here because an error met while the destructor closes the file would go unreported.
    if (!(out << text) || !out.flush()) return fail("cannot write " + file, ERROR_WRITE_FAULT);
    return 0;
}

int setCommand(const std::vector<std::string>& args)
{
    // Parsed before the key is opened, so a malformed value creates no key.
    std::optional<std::pair<DWORD, std::vector<BYTE>>> data =
        valueData(args[3], std::vector<std::string>(args.begin() + 4, args.end()));
    if (!data) return usage();
    OpenedKey key;
    if (openKey(args[1], true, key)) return kExitFailure;
    LSTATUS rc = RegSetValueExA(key.key, valueName(args[2]).c_str(), 0, data->first, data->second.data(),
                                static_cast<DWORD>(data->second.size()));
    return rc == ERROR_SUCCESS ? 0 : fail(args[2], rc);
}

int queryCommand(const std::string& path, const std::string& name)
{
    OpenedKey key;
    if (openKey(path, false, key)) return kExitFailure;
    DWORD type = 0, size = 0;
    // The first call asks only for the size, the second fills a buffer of that size and reports
    // how much it wrote.
    LSTATUS rc = RegQueryValueExA(key.key, valueName(name).c_str(), nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(size);
    if (rc == ERROR_SUCCESS) rc = RegQueryValueExA(key.key, valueName(name).c_str(), nullptr, &type, data.data(), &size);
    if (rc != ERROR_SUCCESS) return fail(name, rc);
    data.resize(size);
    printValue(type, data);
    return 0;
}

int deleteCommand(const std::string& path, const std::string& name)
{
    OpenedKey key;
    // Opened without creating, so deleting from a missing key fails and leaves no new key behind.
    if (openKey(path, false, key)) return kExitFailure;
    LSTATUS rc = RegDeleteValueA(key.key, valueName(name).c_str());
    return rc == ERROR_SUCCESS ? 0 : fail(name, rc);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    const std::string& command = args[0];
    if (command == "import" && args.size() == 2) return importCommand(args[1]);
    if (command == "export" && (args.size() == 2 || args.size() == 3))
        return exportCommand(args[1], args.size() == 3 ? args[2] : "-");
    // Four arguments suffice because REG_MULTI_SZ may have no values; valueData refuses the other
    // types without one.
    if (command == "set" && args.size() >= 4) return setCommand(args);
    if (command == "query" && args.size() == 3) return queryCommand(args[1], args[2]);
    if (command == "delete" && args.size() == 3) return deleteCommand(args[1], args[2]);
    return usage();
}
