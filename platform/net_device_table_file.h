// Where the network device store keeps its table and how the file is read
// and replaced, which each system does its own way: net_device_table_file.cpp
// (a locked private folder of the state folder) and
// net_device_table_file_windows.cpp (the user's local application data).
#pragma once

#include <functional>
#include <string>

#include "platform/net_device_table.h"

// Works on the table's text (empty when there is no table yet); sets
// `changed` when the text it leaves is to replace the file.
using NetDeviceTableEdit = std::function<NetDeviceTableStatus(std::string& text, bool& changed)>;

// Runs `edit` on the file's text, read fresh under the table's lock
// (exclusive when `writes`, shared otherwise), and replaces the file
// atomically when the edit changed it. Busy or Denied when the lock cannot
// be had, Corrupt for a file that cannot be read or holds more than
// kMaxNetDeviceTableBytes, WriteFailed (the old table stays), or what the
// edit returned.
NetDeviceTableStatus EditNetDeviceTableFile(bool writes, const NetDeviceTableEdit& edit);
