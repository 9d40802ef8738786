// Runs one of the command-line tools as a user would, for the tests of what it
// prints and what it leaves behind.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

struct ToolRun {
    int status;  // the exit code, or -1 when the tool did not exit by itself
    std::string out;
};

// Runs `tool` with `args` (already quoted for the shell), its standard error
// dropped, in the environment of the test (its state folder among it).
inline ToolRun RunTool(const std::string& tool, const std::string& args)
{
    const std::string command = tool + " " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char chunk[4096];
    size_t n = 0;
    while (pipe && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    int status = pipe ? pclose(pipe) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}
