/*
 * Writes the entry and exit lines of a traced call and moves the shared LogNestingDepth between
 * them. The constructor logs the entry, the method stores its HRESULT in the object, and the
 * destructor logs the exit from that result and the caller's error code.
 */
#include "diag/chresult.h"

#include "diag/error_names.h"
#include "diag/log.h"
#include "diag/log_system.h"
#include "platform/interlocked.h"

namespace {

constexpr DWORD kTraceLevel = 0x10000002;
constexpr DWORD kFailedTraceLevel = 0x80000002;
DWORD msSinceGlobalLogBuilt() { return CurrentLogSystem().tickCount() - GlobalLog.StartTick(); }

void writeSession(CLogLine& line, DWORD sessionId)
{
    // Back to decimal, since the date and tick counts follow on the same stream.
    if (sessionId != 0) line << "SessionID=0x" << std::hex << sessionId << std::dec << " : ";
}

} // namespace

CHRESULT::CHRESULT(const char* methodName, DWORD sessionId, DWORD* errorCode, DWORD level)
    : methodName_(methodName),
      startTick_(CurrentLogSystem().tickCount()),
      sessionId_(sessionId),
      errorCode_(errorCode),
      level_(level)
{
    // A virtual call made in a constructor stays in this class, so a subclass's override is not
    // reached from here.
    LogEntry();
}

CHRESULT::~CHRESULT() { LogExit(); }

void CHRESULT::LogEntry() { WriteEntry(nullptr); }

// Null becomes an empty text, which shows as "()"; a null passed on would leave the brackets out.
void CHRESULT::LogEntryWithArg(const char* text) { WriteEntry(text ? text : ""); }

void CHRESULT::WriteEntry(const char* argument)
{
    const LONG depth = __atomic_load_n(&LogNestingDepth, __ATOMIC_SEQ_CST);
    if (CLogLine* line = GlobalLog.BeginLine(level_ | kTraceLevel)) {
        WriteLogIndentation(*line, depth);
        *line << "+++" << methodName_;
        if (argument)
            *line << "(" << argument << ") : ";
        else
            *line << " : ";
        writeSession(*line, sessionId_);
        SYSTEMTIME now{};
        CurrentLogSystem().localTime(&now);
        *line << now.wMonth << "/" << now.wDay << "/" << now.wYear << " " << now.wHour << ":" << now.wMinute << ":"
              << now.wSecond << "." << now.wMilliseconds;
        *line << ", LogTick(ms):" << msSinceGlobalLogBuilt() << '\n';
        line->put('\0');
        GlobalLog.EndLine(line, FALSE);
    }
    // Raised even when the filter refused the line, because LogExit lowers it regardless. At depth
    // 2 the entry is indented two levels, lines inside three, and the exit, after the decrement,
    // two again.
    InterlockedIncrement(&LogNestingDepth);
}

void CHRESULT::LogExit()
{
    const LONG depth = InterlockedDecrement(&LogNestingDepth);
    // Either sign is enough: S_OK with error code 3 is still logged at the failed level.
    const bool failed = result_ < 0 || (errorCode_ && *errorCode_ != 0);
    CLogLine* line = GlobalLog.BeginLine(level_ | (failed ? kFailedTraceLevel : kTraceLevel));
    // Unsigned subtraction survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 gives 32 ms.
    const DWORD elapsed = CurrentLogSystem().tickCount() - startTick_;
    if (!line) return;

    WriteLogIndentation(*line, depth);
    *line << "---" << methodName_ << " : ";
    writeSession(*line, sessionId_);
    if (result_ != S_OK) *line << " ERROR:";
    *line << " Returned 0x" << std::hex << static_cast<uint32_t>(result_);
    if (errorCode_) {
        if (result_ != E_FAIL) AppendMovraErrorName(line, result_);
        *line << ", MovraError=" << TerrCodeName(*errorCode_) << " (" << *errorCode_ << ")";
    }
    *line << std::dec << ": LogTick(ms): " << msSinceGlobalLogBuilt() << ", Elapsed: " << elapsed << "ms" << '\n'
          << '\n';
    line->put('\0');
    GlobalLog.EndLine(line, FALSE);
}
