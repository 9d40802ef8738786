/*
 * Keeps the device table as text, one line of three fields per device, and looks up and updates
 * the parsed entries. Reading and adding both go through withTable, which gets the text under the
 * file's lock, parses it, runs the operation and formats the entries again only after a successful
 * change. Parsed lines and added entries must pass the same field check. FindNetDevice works on
 * entries already read and takes no lock.
 */
#include "platform/net_device_table.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "platform/guid.h"
#include "platform/net_device_table_file.h"

namespace {

// Stands for an empty field, so that every line has its three fields.
constexpr std::string_view kNoValue = "-";

// Without the cast, a byte such as 0xE9 would be -23 where char is signed, and would pass for a
// control character.
bool blankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; }

bool validToken(std::string_view field, size_t maxLength)
{
    // A literal "-" is refused because it would be read back as an empty field. An empty field
    // passes here, so validEntry checks the address for that itself.
    return field.size() <= maxLength && field != kNoValue && std::none_of(field.begin(), field.end(), blankOrControl);
}

bool validEntry(const NetDeviceEntry& e)
{
    return validToken(e.guid, kMaxNetDeviceKeyLength) && validToken(e.mac, kMaxNetDeviceKeyLength) &&
           !e.address.empty() && validToken(e.address, kMaxNetDeviceAddressLength) &&
           !(e.guid.empty() && e.mac.empty());
}

std::string fieldText(const std::string& field) { return field.empty() ? std::string(kNoValue) : field; }
std::string fieldValue(const std::string& text) { return text == kNoValue ? std::string() : text; }

std::string foldedText(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Two empty keys are not equal, or all devices without a GUID would count as one. Values are
// compared only when both texts parse as GUIDs; otherwise the texts are, without regard to case.
bool sameGuid(std::string_view a, std::string_view b)
{
    if (a.empty() || b.empty()) return false;
    std::optional<GUID> ga = GuidFromString(a), gb = GuidFromString(b);
    if (ga && gb) return *ga == *gb;
    return foldedText(a) == foldedText(b);
}

// Both "00-1A-2B-3C-4D-5E" and "001a.2b3c.4d5e" become "001a2b3c4d5e". A text of separators alone
// becomes empty, which sameMac matches with nothing.
std::string macDigits(std::string_view mac)
{
    std::string out;
    for (char c : mac)
        if (c != ':' && c != '-' && c != '.') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool sameMac(std::string_view a, std::string_view b)
{
    const std::string da = macDigits(a);
    return !da.empty() && da == macDigits(b);
}

// Runs `op` on the table's entries, read fresh under its lock (exclusive
// when it `writes`), and writes them back when `op` asks for it.
template <typename Op>
NetDeviceTableStatus withTable(bool writes, Op op)
{
    return EditNetDeviceTableFile(writes, [&](std::string& text, bool& changed) {
        std::vector<NetDeviceEntry> entries;
        // A corrupt table ends the work before `op` runs, so an add cannot overwrite it.
        if (NetDeviceTableStatus s = ParseNetDeviceTable(text, entries); s != NetDeviceTableStatus::Ok) return s;
        const NetDeviceTableStatus status = op(entries, changed);
        if (status == NetDeviceTableStatus::Ok && changed) text = FormatNetDeviceTable(entries);
        return status;
    });
}

} // namespace

NetDeviceTableStatus ParseNetDeviceTable(std::string_view text, std::vector<NetDeviceEntry>& entries)
{
    entries.clear();
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        // Tested before the line is parsed: 4096 lines pass, and one more makes the table corrupt.
        // Entries parsed so far stay in `entries` on failure.
        if (entries.size() == kMaxNetDeviceEntries) return NetDeviceTableStatus::Corrupt;
        std::istringstream fields(line);
        std::string guid, mac, address, extra;
        // Exactly three fields are accepted, so a blank line or a fourth field is corrupt.
        if (!(fields >> guid >> mac >> address) || (fields >> extra)) return NetDeviceTableStatus::Corrupt;
        NetDeviceEntry e{fieldValue(guid), fieldValue(mac), address};
        if (!validEntry(e)) return NetDeviceTableStatus::Corrupt;
        entries.push_back(std::move(e));
    }
    return NetDeviceTableStatus::Ok;
}

std::string FormatNetDeviceTable(const std::vector<NetDeviceEntry>& entries)
{
    std::string text;
    for (const NetDeviceEntry& e : entries) text += fieldText(e.guid) + " " + fieldText(e.mac) + " " + e.address + "\n";
    return text;
}

NetDeviceTableStatus ReadNetDeviceTable(std::vector<NetDeviceEntry>& entries)
{
    return withTable(false, [&](std::vector<NetDeviceEntry>& read, bool&) {
        entries = std::move(read);
        return NetDeviceTableStatus::Ok;
    });
}

NetDeviceTableStatus AddNetDevice(const NetDeviceEntry& entry)
{
    if (!validEntry(entry)) return NetDeviceTableStatus::BadEntry;
    return withTable(true, [&](std::vector<NetDeviceEntry>& entries, bool& changed) {
        const auto same = [&](const NetDeviceEntry& e) {
            return sameGuid(e.guid, entry.guid) || sameMac(e.mac, entry.mac);
        };
        // With one entry holding only GUID G and a later one only MAC M, adding G with M matches
        // both: the first takes M and the new address, the second goes. Erasing behind `first`
        // keeps that iterator valid.
        auto first = std::find_if(entries.begin(), entries.end(), same);
        if (first != entries.end()) {
            // Any later match is this device under its other key: kept, the
            // table would answer a find with a stale address.
            entries.erase(std::remove_if(std::next(first), entries.end(), same), entries.end());
            if (!entry.guid.empty()) first->guid = entry.guid;
            if (!entry.mac.empty()) first->mac = entry.mac;
            first->address = entry.address;
        } else {
            // Only a new device needs room; a full table still takes updates.
            if (entries.size() == kMaxNetDeviceEntries) return NetDeviceTableStatus::Full;
            entries.push_back(entry);
        }
        changed = true;
        return NetDeviceTableStatus::Ok;
    });
}

std::optional<NetDeviceEntry> FindNetDevice(const std::vector<NetDeviceEntry>& entries, std::string_view guid,
                                            std::string_view mac)
{
    // Two passes, so that a GUID match anywhere wins over a MAC match in an earlier entry.
    for (const NetDeviceEntry& e : entries)
        if (sameGuid(e.guid, guid)) return e;
    for (const NetDeviceEntry& e : entries)
        if (sameMac(e.mac, mac)) return e;
    return std::nullopt;
}
