// qvnetdev: the network device store's table from the command line. It tells
// the driver where a network device is now, the way the outside store learns
// it; it works on the store's own table (net_device_table_file.h says where:
// the state folder, $QVAIO_ROOT, on Linux).
//
//   qvnetdev add GUID MAC ADDRESS   add the device, or move the one with that GUID or MAC
//   qvnetdev list                   print every device: GUID MAC ADDRESS
//
// "-" stands for a GUID or MAC address that the device does not have.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/net_device_table.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int usage()
{
    std::cerr << "usage: qvnetdev add GUID|- MAC|- ADDRESS\n"
                 "       qvnetdev list\n";
    return kExitUsage;
}

struct StatusText {
    NetDeviceTableStatus status;
    const char* text;
};

const StatusText kStatusTexts[] = {
    {NetDeviceTableStatus::Busy, "the table is busy"},
    {NetDeviceTableStatus::Corrupt, "the table cannot be read"},
    {NetDeviceTableStatus::Denied, "the table's folder or lock file is not this user's own"},
    {NetDeviceTableStatus::WriteFailed, "the table cannot be written"},
    {NetDeviceTableStatus::BadEntry,
     "a device needs a GUID or a MAC address, and no field may hold blanks or be too long"},
    {NetDeviceTableStatus::Full, "the table is full"},
};

int fail(NetDeviceTableStatus status)
{
    for (const StatusText& s : kStatusTexts)
        if (s.status == status) std::cerr << "qvnetdev: " << s.text << "\n";
    return kExitFailure;
}

std::string field(const std::string& arg) { return arg == "-" ? std::string() : arg; }
std::string shown(const std::string& value) { return value.empty() ? "-" : value; }

int addCommand(const std::vector<std::string>& args)
{
    const NetDeviceTableStatus s = AddNetDevice({field(args[1]), field(args[2]), args[3]});
    return s == NetDeviceTableStatus::Ok ? 0 : fail(s);
}

int listCommand()
{
    std::vector<NetDeviceEntry> entries;
    const NetDeviceTableStatus s = ReadNetDeviceTable(entries);
    if (s != NetDeviceTableStatus::Ok) return fail(s);
    for (const NetDeviceEntry& e : entries)
        std::printf("%s %s %s\n", shown(e.guid).c_str(), shown(e.mac).c_str(), e.address.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "add") return addCommand(args);
    if (args.size() == 1 && args[0] == "list") return listCommand();
    return usage();
}
