/*
 * Keeps one counted settings instance for the process and fills it from the registry key named by
 * the creating class id. The first counted GetInstance runs the constructor, which goes through
 * Refresh and ReadRegistry to the sink, all under the process lock. Later calls share that result
 * until Release brings the count to 0, so changed registry values are seen only by the next
 * instance.
 */
#include "diag/log_settings.h"

#include <cstring>
#include <mutex>
#include <string>

#include "diag/bounded_text.h"
#include "platform/com_class_table.h"
#include "platform/ansi_code_page.h"
#include "platform/interlocked.h"
#include "platform/ole_strings.h"
#include "platform/process_ids.h"
#include "platform/registry.h"
#include "platform/task_memory.h"

namespace {

constexpr std::string_view kKeyPrefix = "Software\\Corbrant\\Oxbrite\\Movra\\";

// One lock guards creation and deletion of the instance together with its
// count. It is recursive: building the instance creates the sink, which may
// itself start a log that asks for the (not yet published) instance.
struct ProcessSettings {
    std::recursive_mutex mutex;
    std::shared_ptr<CLogSettings> instance;
    LONG count = 0;
};

ProcessSettings& process()
{
    // Built on first use, so a global log constructed during static initialisation in another
    // source file still finds a working mutex.
    static ProcessSettings state;
    return state;
}

// Reads a 4-byte value; anything but exactly 4 bytes leaves the default.
void queryDword(HKEY key, const char* name, DWORD& target)
{
    DWORD value = 0, size = sizeof value;
    // The size test catches shorter values: a 2-byte value succeeds with size 2 and is ignored,
    // while an 8-byte one already fails with ERROR_MORE_DATA. The registry type is not checked.
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
        size == sizeof value)
        target = value;
}

} // namespace

std::shared_ptr<CLogSettings> CLogSettings::GetInstance(REFCLSID clsid)
{
    ProcessSettings& p = process();
    std::lock_guard lock(p.mutex);
    const bool counts = !(clsid == GUID_NULL);
    if (!p.instance) {
        if (!counts) return nullptr;
        p.instance = std::make_shared<CLogSettings>(Token{}, clsid, CurrentGeneration());
    }
    if (counts) InterlockedIncrement(&p.count);
    return p.instance;
}

LONG CLogSettings::Release()
{
    ProcessSettings& p = process();
    std::lock_guard lock(p.mutex);
    if (p.count <= 0) return 0;
    const LONG left = InterlockedDecrement(&p.count);
    if (left == 0) {
        // Writers compare generations without this lock, so the number moves before the instance
        // goes. When it steps from 0 to 1, a writer still holding generation 0 stops trusting its
        // cached filter, even though its shared pointer keeps the object alive.
        currentGeneration_.fetch_add(1, std::memory_order_acq_rel);
        p.instance.reset();
    }
    return left;
}

CLogSettings::CLogSettings(Token, REFCLSID clsid, DWORD generation) : generation_(generation)
{
    LPOLESTR text = nullptr;
    // Leaving here skips Refresh, so the switches stay 0 and Filter() refuses every level.
    if (FAILED(StringFromIID(clsid, &text)) || !text) return;
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, keyText_, static_cast<int>(sizeof keyText_), nullptr, nullptr) == 0)
        keyText_[0] = '\0';
    CoTaskMemFree(text);
    Refresh();
}

CLogSettings::~CLogSettings()
{
    // The table holds its own reference to the sink, which would outlive this object if the cookie
    // were not revoked.
    if (globalInterfaceTable_ && sinkCookie_) globalInterfaceTable_->RevokeInterfaceFromGlobal(sinkCookie_);
}

void CLogSettings::Refresh()
{
    logEnabled_ = 0;
    logLevel_ = kLogDefaultLevelMask;
    logDestination_ = 0;
    creatorThread_ = 0;
    // Revoking needs the table, so it comes before the table pointer is dropped.
    if (globalInterfaceTable_ && sinkCookie_) globalInterfaceTable_->RevokeInterfaceFromGlobal(sinkCookie_);
    globalInterfaceTable_.reset();
    sinkCookie_ = 0;
    logFile_[0] = '\0';

    // Values missing from the registry keep the defaults set above, which leave logging off.
    ReadRegistry();

    // The destinations are bits: 5 (file and sink) goes on to create the sink, 3 (file and
    // debugger) stops here.
    if (!(logDestination_ & kLogDestinationSink)) return;
    creatorThread_ = GetCurrentThreadId();
    if (FAILED(CoCreateInstance(CLSID_LogSink, nullptr, CLSCTX_ALL, IID_ILogSink, sink_.put()))) return;
    if (FAILED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IID_IGlobalInterfaceTable,
                                globalInterfaceTable_.put())))
        return;
    DWORD cookie = 0;
    if (SUCCEEDED(globalInterfaceTable_->RegisterInterfaceInGlobal(sink_.get(), IID_ILogSink, &cookie)))
        sinkCookie_ = cookie;
}

void CLogSettings::ReadRegistry()
{
    char path[kLogPathSize];
    CopyBounded(path, sizeof path, std::string(kKeyPrefix) + keyText_);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
    queryDword(key, "LogEnabled", logEnabled_);
    queryDword(key, "LogLevel", logLevel_);
    queryDword(key, "LogDestination", logDestination_);
    char file[kLogPathSize];
    DWORD size = sizeof file;
    // A value longer than the 260-byte buffer fails the query and leaves logFile_ empty, so
    // GetLogFile returns FALSE.
    if (RegQueryValueExA(key, "LogFile", nullptr, nullptr, reinterpret_cast<BYTE*>(file), &size) == ERROR_SUCCESS) {
        // The stored bytes need not end with a NUL; the last byte of the
        // buffer is given up for one when they fill it.
        file[size < sizeof file ? size : sizeof file - 1] = '\0';
        std::memcpy(logFile_, file, sizeof file);
    }
    RegCloseKey(key);
}

BOOL CLogSettings::IsEnabled(DWORD level) const { return Passes(level, Filter()); }

// Folds three switches into one number that CLog can cache. With the default mask 0x80000040, a
// line of level 0x10000040 keeps only 0x40 and is refused, while 0x80000001 passes on its error
// bit.
DWORD CLogSettings::Filter() const { return logEnabled_ == 0 || logDestination_ == 0 ? 0 : logLevel_; }

BOOL CLogSettings::GetLogFile(char* buffer, WORD size) const
{
    if (logFile_[0] == '\0' || !buffer || size == 0) return FALSE;
    CopyBounded(buffer, size, logFile_);
    return TRUE;
}

ComPtr<ILogSink> CLogSettings::GetSink() const
{
    // A COM pointer belongs to the apartment that obtained it, so other threads fetch one of their
    // own through the table.
    if (GetCurrentThreadId() != creatorThread_ && sinkCookie_ && globalInterfaceTable_) {
        ComPtr<ILogSink> fetched;
        globalInterfaceTable_->GetInterfaceFromGlobal(sinkCookie_, IID_ILogSink, fetched.put());
        return fetched;
    }
    return sink_;
}
