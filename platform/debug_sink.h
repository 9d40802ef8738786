// The debugger output channel. Texts go to standard error only when the
// environment variable QVAIO_DEBUG_OUTPUT is set to a value other than "0";
// tests capture them with DebugSinkCapture. Every module of the process sends
// into the same channel.
#pragma once

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
void OutputDebugStringA(const char* text);
#endif

// While it lives, every text sent to the debugger output is also collected
// here, from any thread. Captures do not nest. On Windows the tests alone
// have it (tests/support), since no shipped module may catch the system's
// exceptions.
class DebugSinkCapture {
public:
    DebugSinkCapture();
    ~DebugSinkCapture();
    DebugSinkCapture(const DebugSinkCapture&) = delete;
    DebugSinkCapture& operator=(const DebugSinkCapture&) = delete;

    // Everything captured so far, in the order it was sent.
    std::string text() const;
};
