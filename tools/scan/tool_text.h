// The tool's text: what its arguments arrive as, what it keeps names in and
// what its messages are written in. On Windows it is UTF-8, into which the
// system's wide command line is converted whole (host_system.h's
// ProgramArguments), so that a name in any script survives; on Linux it is
// the bytes as given, which are the system's names.
#pragma once

#include <filesystem>
#include <string>

// The path that the name `text` stands for, every character kept. The text
// is UTF-8 on Windows, as every name the tool is given is; on Linux its bytes
// are taken as they are.
inline std::filesystem::path PathOfText(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
