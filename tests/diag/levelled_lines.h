// Log lines with the level each was written at. A step runs once per level
// under a mask that lets that level alone through; what it sent to the
// debugger output then is its lines of that level, in the order written.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "diag/log.h"
#include "diag/log_settings.h"
#include "platform/debug_sink.h"

struct LoggedLine {
    DWORD level;
    std::string text;
};

// The levels the scan job client and the scanner object write at.
inline constexpr DWORD kLineLevels[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x1000000, kLogErrorCategory};

// The mask that passes the lines of `level` and no others.
inline DWORD MaskOnly(DWORD level)
{
    return (level & kLogCategoryMask) ? level : kLogDefaultCategory | level;
}

// Runs `step` once per level; `useMask` puts a mask in force before each run.
template <class UseMask, class Step>
std::vector<LoggedLine> LinesAtEachLevel(UseMask useMask, Step step)
{
    std::vector<LoggedLine> lines;
    for (DWORD level : kLineLevels) {
        useMask(MaskOnly(level));
        DebugSinkCapture capture;
        step();
        std::istringstream in(capture.text());
        for (std::string text; std::getline(in, text);) lines.push_back({level, text});
    }
    return lines;
}

// Each wanted line is among `got` at its level, after the wanted lines of
// that level before it; other lines may lie between them.
inline void ExpectLines(const std::vector<LoggedLine>& got, const std::vector<LoggedLine>& want)
{
    for (DWORD level : kLineLevels) {
        std::vector<std::string> written;
        for (const LoggedLine& l : got)
            if (l.level == level) written.push_back(l.text);
        auto at = written.begin();
        for (const LoggedLine& w : want) {
            if (w.level != level) continue;
            const auto found = std::find(at, written.end(), w.text);
            if (found == written.end()) {
                const bool anywhere = std::find(written.begin(), written.end(), w.text) != written.end();
                ADD_FAILURE() << "level 0x" << std::hex << level << ": \"" << w.text << "\""
                              << (anywhere ? " out of order" : " not written");
                continue;
            }
            at = found + 1;
        }
    }
}

// Some line at `level` matches `pattern` whole: for lines whose numbers are
// the clock's, a thread's or an address.
inline void ExpectLineMatching(const std::vector<LoggedLine>& got, DWORD level, const std::string& pattern)
{
    const std::regex re(pattern);
    EXPECT_TRUE(std::any_of(got.begin(), got.end(),
                            [&](const LoggedLine& l) { return l.level == level && std::regex_match(l.text, re); }))
        << "level 0x" << std::hex << level << ": no line matches " << pattern;
}

// A log writer that also keeps the text of each line it writes with the
// level asked for, for a writer that a test puts in place of an object's
// own. The lines' writer must be the last one (no banner) and unnested.
class RecordingLog : public CLog {
public:
    CLogLine* BeginLine(DWORD level) override
    {
        CLogLine* line = CLog::BeginLine(level);
        if (line) open_.emplace_back(line, level);
        return line;
    }
    void EndLine(CLogLine* line, BOOL keepList) override
    {
        const auto it = std::find_if(open_.begin(), open_.end(), [line](const auto& o) { return o.first == line; });
        if (it != open_.end()) {
            std::string text = line->str();
            if (!text.empty() && text.back() == '\0') text.pop_back();
            if (!text.empty() && text.back() == '\n') text.pop_back();
            lines_.push_back({it->second, text});
            open_.erase(it);
        }
        CLog::EndLine(line, keepList);
    }
    const std::vector<LoggedLine>& lines() const { return lines_; }

private:
    std::vector<std::pair<CLogLine*, DWORD>> open_;
    std::vector<LoggedLine> lines_;
};
