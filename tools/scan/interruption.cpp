// The words of an interrupted scan's last line, one text for both systems.
#include "tools/scan/interruption.h"

std::string InterruptedLine(const char* first, const char* second, bool overran)
{
    std::string line = std::string("scan: interrupted (") + first + ")";
    if (second) line += std::string("; a second interrupt (") + second + ") ended it at once";
    if (overran)
        line += "; its clean-up did not end within " + std::to_string(kInterruptCleanUpMs / 1000) +
                " s, and the tool ended without it";
    return line;
}
