#include "diag/log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "diag/bounded_text.h"
#include "diag/lockable_resource.h"
#include "diag/log_file.h"
#include "diag/log_format.h"
#include "diag/log_system.h"
#include "diag/movra_log.h"
#include "platform/debug_sink.h"
#include "platform/temp_path.h"

LONG LogNestingDepth = 0;

namespace {

constexpr DWORD kDefaultLineLevel = 0x10000040;
constexpr const char* kDefaultLogFileName = "movra.log";
constexpr const char* kNoModuleName = "<name not available>";
constexpr const char* kBannerStars = "**********************************";  // 34
static_assert(std::char_traits<char>::length(kBannerStars) == 34);
constexpr int kIndentPerLevel = 5;

// The file stores CR LF for every line feed, as a text-mode file does on the
// target; the text is written in binary, so the carriage returns go in here.
std::string asFileText(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

} // namespace

CLog GlobalLog;

void WriteLogIndentation(CLogLine& line, LONG depth)
{
    for (LONG i = 0; i < depth; ++i) line << std::string(kIndentPerLevel, ' ');
}

CLog::CLog()
{
    std::lock_guard lock(mutex_);
    RefreshSettings();
    HoldFilter();
    startTick_ = CurrentLogSystem().tickCount();
}

CLog::~CLog()
{
    std::unique_ptr<std::vector<std::unique_ptr<CLogLine>>> open;
    {
        std::lock_guard lock(mutex_);
        open = std::move(openLines_);
    }
    if (!open) return;
    for (std::unique_ptr<CLogLine>& line : *open) EndLine(line.release(), TRUE);
}

void CLog::RefreshSettings()
{
    if (!settings_) settings_ = CLogSettings::GetInstance(GUID_NULL);
    if (!settings_) {
        destinations_ = 0;
        return;
    }
    destinations_ = settings_->LogDestination();
    // Only a log that writes a file names one: the default name asks for the
    // temporary folder, which that call makes when it is missing, and every
    // scan builds several logs that write nothing.
    logFilePath_[0] = '\0';
    if ((destinations_ & kLogDestinationFile) && !settings_->GetLogFile(logFilePath_, sizeof logFilePath_)) {
        char folder[kLogPathSize];
        const DWORD n = GetTempPathA(sizeof folder, folder);
        if (n == 0 || n >= sizeof folder)
            logFilePath_[0] = '\0';
        else
            CopyBounded(logFilePath_, sizeof logFilePath_, std::string(folder) + kDefaultLogFileName);
    }
    if (settings_->LogEnabled() && settings_->LogDestination() && (destinations_ & kLogDestinationSink)) {
        ComPtr<ILogSink> sink = settings_->GetSink();
        if (sink.get() != sink_.get()) sink_ = sink;
    }
}

void CLog::HoldFilter()
{
    heldFilter_.store(settings_ ? uint64_t{settings_->Generation()} << 32 | settings_->Filter() : kNoFilterHeld,
                      std::memory_order_release);
}

CLogLine* CLog::BeginLine(DWORD level)
{
    if (Refuses(level)) return nullptr;
    std::lock_guard lock(mutex_);
    // Settings that the process has since let go of are dropped, so that the
    // log follows the instance that a later scanner object reads afresh.
    if (settings_ && settings_->Generation() != CLogSettings::CurrentGeneration()) {
        settings_.reset();
        sink_.reset();
    }
    if (!settings_) RefreshSettings();
    HoldFilter();
    if (!settings_ || !settings_->IsEnabled(level)) return nullptr;
    if (!openLines_) openLines_ = std::make_unique<std::vector<std::unique_ptr<CLogLine>>>();
    CLogLine* line = openLines_->emplace_back(std::make_unique<CLogLine>()).get();
    WriteBanner(line);
    return line;
}

CLogLine* CLog::BeginDefaultLine() { return BeginLine(kDefaultLineLevel); }

void CLog::WriteBanner(CLogLine* line)
{
    DWORD* words = MovraLogWords();
    const DWORD lastThread = __atomic_load_n(&words[0], __ATOMIC_SEQ_CST);
    const DWORD lastProcess = __atomic_load_n(&words[1], __ATOMIC_SEQ_CST);
    if (!line) return;
    const LogSystem& system = CurrentLogSystem();
    const DWORD process = system.processId();
    const DWORD thread = system.threadId();
    if (process == lastProcess && thread == lastThread) return;

    char module[kLogPathSize];
    if (system.moduleFileName(module, sizeof module) == 0) CopyBounded(module, sizeof module, kNoModuleName);
    *line << '\n' << kBannerStars << '\n' << "**** " << "PID=0x" << std::hex << process << "(" << module << ")";
    __atomic_exchange_n(&words[1], process, __ATOMIC_SEQ_CST);
    if (thread == lastThread)
        *line << " ****" << '\n' << "**** ";
    else
        *line << ", ";
    *line << "TID=0x" << thread << " ****" << '\n';
    __atomic_exchange_n(&words[0], thread, __ATOMIC_SEQ_CST);
    *line << kBannerStars << '\n' << '\n' << std::dec;
}

CLogLine* CLog::BeginIndentedLine(DWORD level)
{
    const LONG depth = __atomic_load_n(&LogNestingDepth, __ATOMIC_SEQ_CST);
    CLogLine* line = BeginLine(level);
    if (line) WriteLogIndentation(*line, depth);
    return line;
}

void CLog::Print(DWORD level, const char* format, ...)
{
    if (Refuses(level)) return;
    va_list args;
    va_start(args, format);
    PrintFormatted(level, format, args);
    va_end(args);
}

void CLog::PrintWide(DWORD level, const char* format, ...)
{
    if (Refuses(level)) return;
    va_list args;
    va_start(args, format);
    PrintFormatted(level, format, args);
    va_end(args);
}

void CLog::PrintFormatted(DWORD level, const char* format, va_list args)
{
    CLogLine* line = BeginIndentedLine(level);
    if (!line) return;
    {
        std::lock_guard lock(mutex_);
        // Made by the first line that passes the filter: most logs, the
        // default settings' above all, never format one.
        if (!formatBuffer_) formatBuffer_ = std::make_unique_for_overwrite<char[]>(kLogFormatBufferSize);
        FormatLogText(formatBuffer_.get(), kLogFormatBufferSize, format, args);
        *line << formatBuffer_.get();
    }
    *line << '\n' << std::flush;
    line->put('\0');
    EndLine(line, FALSE);
}

void CLog::PrintString(DWORD level, const char* text)
{
    if (Refuses(level)) return;
    CLogLine* line = BeginIndentedLine(level);
    if (!line) return;
    if (text) *line << text;
    *line << '\n' << std::flush;
    line->put('\0');
    EndLine(line, FALSE);
}

void CLog::EndLine(CLogLine* line, BOOL keepList)
{
    if (!line) return;
    std::unique_ptr<CLogLine> owned;
    {
        std::lock_guard lock(mutex_);
        if (openLines_) {
            auto it = std::find_if(openLines_->begin(), openLines_->end(),
                                   [line](const std::unique_ptr<CLogLine>& open) { return open.get() == line; });
            if (it != openLines_->end()) {
                owned = std::move(*it);
                openLines_->erase(it);
            }
        }
        // Only the destructor hands over lines it has already taken out of
        // the list.
        if (!owned && keepList) owned.reset(line);
    }
    if (owned) Deliver(std::move(owned));
}

void CLog::Deliver(std::unique_ptr<CLogLine> line)
{
    DWORD destinations = 0;
    std::string path;
    ComPtr<ILogSink> sink;
    {
        std::lock_guard lock(mutex_);
        destinations = destinations_;
        path = logFilePath_;
        sink = sink_;
    }
    const std::string text = line->str();

    if ((destinations & kLogDestinationFile) && !path.empty()) {
        CLockableResource fileLock(path.c_str());
        // A holder that keeps the file too long costs this line its file copy,
        // never the other destinations.
        if (fileLock.Lock(kLogFileLockTimeoutMs)) {
            AppendToLogFile(path.c_str(), asFileText(text));
            fileLock.Unlock();
        }
    }
    if (destinations & kLogDestinationDebugger) OutputDebugStringA(text.c_str());
    if ((destinations & kLogDestinationSink) && sink) {
        // The count reaches one byte past the line's NUL; c_str() ends with a
        // terminator of its own there.
        sink->WriteLine(CurrentLogSystem().processId(), text.c_str(), static_cast<DWORD>(text.size() + 1));
    }
}
