// A Windows command line from separate arguments, as the C runtime and Wine
// split it again into the started program's arguments.
#pragma once

#include <string>
#include <vector>

namespace qv::test {

// One argument quoted: backslashes before a quote are doubled, the quote
// itself escaped.
inline std::string QuotedArgument(const std::string& argument)
{
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

inline std::string CommandLine(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments) line += (line.empty() ? "" : " ") + QuotedArgument(argument);
    return line;
}

}  // namespace qv::test
