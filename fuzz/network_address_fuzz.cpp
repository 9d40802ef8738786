// A network I/O name as the registry may hold it: any octets up to the first
// NUL, split into the address record.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scanclient/network_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    NetID id;
    NetIDFromString(text.c_str(), &id);
    return 0;
}
