// The lines a scan job client writes, captured from the debugger output
// with the log on for every level.
#pragma once

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/debug_sink.h"
#include "tests/diag/log_fixture.h"

class ClientLog : public LogTest {
protected:
    ClientLog()
    {
        WriteSettings(1, 0xFFFFFFFF, kLogDestinationDebugger);
        settings_ = CLogSettings::GetInstance(kDriverClsid);
    }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        std::istringstream in(capture_.text());
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    bool logged(const std::string& line) const
    {
        const std::vector<std::string> all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

    std::shared_ptr<CLogSettings> settings_;
    DebugSinkCapture capture_;
};

