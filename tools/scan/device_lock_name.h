// The name of the machine-wide lock that the driver takes for a device, for
// the host's messages about that lock and its clean-up after an interrupt;
// it has to be the driver's own naming, which the toolkit does not tell.
#pragma once

#include <string>

// The lock's name for the device named `device`: the part of its name after
// its last backslash, in the global namespace, which the systems the tool
// runs on always have.
inline std::string DeviceLockName(const std::string& device)
{
    return "Global\\" + device.substr(device.rfind('\\') + 1);
}
