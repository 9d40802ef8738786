// The log writer: turns log calls into lines and delivers each finished line
// to the destinations the settings name (the shared log file, the debugger
// output, the outside sink). A line is begun at a level, filled and ended;
// only lines whose level passes the settings' filter are built at all.
//
// A line's text is its banner (when the writer differs from the last line's),
// the indentation, the text, a line feed and a NUL. In the file every line
// feed is stored as CR LF, and the NUL is stored too.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "diag/log_format.h"
#include "diag/log_limits.h"
#include "diag/log_settings.h"

// A line being built: a text stream that its log owns from BeginLine until
// EndLine.
using CLogLine = std::stringstream;

// Method traces open in the process on all threads; Print and PrintString
// indent by five spaces per level. Changed only by interlocked operations.
extern LONG LogNestingDepth;

// Writes the indentation of nesting `depth` (none for 0 or less).
void WriteLogIndentation(CLogLine& line, LONG depth);

class CLog {
public:
    // Takes the process's settings if they exist; without them the log
    // writes nothing and looks for them again at each BeginLine.
    CLog();
    // Delivers every line still open, in the order begun.
    virtual ~CLog();
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    // A new line that the caller fills and hands to EndLine, or null when a
    // line of `level` is not to be written (nothing is then built).
    virtual CLogLine* BeginLine(DWORD level);
    // BeginLine at level 0x10000040.
    virtual CLogLine* BeginDefaultLine();
    // Delivers the line and deletes it. A line that this log did not hand
    // out, or that was already ended, is ignored. `keepList` is for the
    // destructor, which takes every line out of the list first.
    virtual void EndLine(CLogLine* line, BOOL keepList);

    // One line of printf-formatted text, cut to 16,383 characters. The format
    // is always the caller's own literal: outside text goes in as a value.
    void Print(DWORD level, const char* format, ...) QV_LOG_PRINTF(3, 4);
    // Print for a format that holds "%ws", a wide text (const WCHAR*) that
    // the log's formatter narrows; the compiler's printf check does not know
    // that conversion, so only such lines come here.
    void PrintWide(DWORD level, const char* format, ...);
    // One line with `text` as it is.
    void PrintString(DWORD level, const char* text);

    // GetTickCount when the log was built.
    DWORD StartTick() const { return startTick_; }

    // Whether the settings that the log holds (while still the process's)
    // filter out a line of `level`. Such a line costs no call, lock or
    // formatting when the caller asks first: most lines of a scan are such
    // lines, several a packet.
    bool Refuses(DWORD level) const
    {
        const uint64_t held = heldFilter_.load(std::memory_order_acquire);
        return held != kNoFilterHeld && static_cast<DWORD>(held >> 32) == CLogSettings::CurrentGeneration() &&
               !CLogSettings::Passes(level, static_cast<DWORD>(held));
    }

private:
    struct Delivery;

    // Caller holds mutex_.
    void RefreshSettings();
    // Publishes the filter of settings_ for BeginLine's test; caller holds mutex_.
    void HoldFilter();
    void WriteBanner(CLogLine* line);
    // Writes the indentation of the current nesting depth into a new line.
    CLogLine* BeginIndentedLine(DWORD level);
    void Deliver(std::unique_ptr<CLogLine> line);
    void PrintFormatted(DWORD level, const char* format, va_list args);

    DWORD startTick_ = 0;
    std::shared_ptr<CLogSettings> settings_;
    DWORD destinations_ = 0;
    std::unique_ptr<std::vector<std::unique_ptr<CLogLine>>> openLines_;
    ComPtr<ILogSink> sink_;
    char logFilePath_[kLogPathSize] = {};
    std::unique_ptr<char[]> formatBuffer_;
    // Guards everything above: any thread may use one log (GlobalLog above all).
    mutable std::recursive_mutex mutex_;
    // The held settings' generation (high word) and Filter() (low word), so
    // that a line they filter out costs no lock; kNoFilterHeld while none
    // are held. Changed under mutex_ with settings_.
    static constexpr uint64_t kNoFilterHeld = UINT64_MAX;
    std::atomic<uint64_t> heldFilter_{kNoFilterHeld};
};

// The process's log for the method tracer, built when the driver loads.
extern CLog GlobalLog;
