// The scan job client's lines with their levels: a step run once per level
// with the log on for that level alone.
#pragma once

#include <vector>

#include "tests/diag/levelled_lines.h"
#include "tests/diag/log_fixture.h"

class LevelledClientLog : public LogTest {
protected:
    template <class Step>
    std::vector<LoggedLine> linesOf(Step step)
    {
        return LinesAtEachLevel(
            [this](DWORD mask) {
                while (CLogSettings::Release() > 0) {}
                WriteSettings(1, mask, kLogDestinationDebugger);
                CLogSettings::GetInstance(kDriverClsid);
                SameWriterAsLast();
            },
            step);
    }
};
