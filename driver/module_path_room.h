// The rooms that the module's own path is asked for in on Windows, whose call
// tells neither the length a path needs nor whether it cut one: each room
// twice the last, from MAX_PATH up to the longest path that the system's
// wide calls take, which is always the last room tried, so that no path the
// system can load from is given up.
#pragma once

#include <algorithm>

#include "platform/windows_types.h"

// The longest path that the system's wide calls take, with its NUL.
inline constexpr DWORD kLongestPath = 32768;

// The room to try after `room`; 0 once `room` was the longest.
constexpr DWORD NextModulePathRoom(DWORD room)
{
    return room >= kLongestPath ? 0 : std::min(room * 2, kLongestPath);
}
