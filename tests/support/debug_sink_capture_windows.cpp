// The capture of the debugger output on Windows, where OutputDebugStringA is
// the system's own: each text reaches the process first as a continuable
// DBG_PRINTEXCEPTION_C, which a vectored handler sees on the sending thread
// before any debugger does. The handler takes a copy and passes the text on.
#include <mutex>
#include <string>

#include "platform/debug_sink.h"
#include "platform/immortal.h"

namespace {

struct CaptureState {
    std::mutex mutex;
    std::string captured;
    PVOID handler = nullptr;
};

CaptureState& state()
{
    static Immortal<CaptureState> captures;
    return captures.get();
}

// The exception's first value is the text's length with its terminating NUL,
// the second its address.
LONG CALLBACK collect(EXCEPTION_POINTERS* exception)
{
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
    const auto length = static_cast<size_t>(record->ExceptionInformation[0]);
    const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    if (text != nullptr && length > 0) {
        CaptureState& s = state();
        std::lock_guard lock(s.mutex);
        s.captured.append(text, length - 1);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

DebugSinkCapture::DebugSinkCapture()
{
    CaptureState& s = state();
    std::lock_guard lock(s.mutex);
    s.captured.clear();
    s.handler = AddVectoredExceptionHandler(1, collect);
}

DebugSinkCapture::~DebugSinkCapture()
{
    CaptureState& s = state();
    RemoveVectoredExceptionHandler(s.handler);
    std::lock_guard lock(s.mutex);
    s.handler = nullptr;
    s.captured.clear();
}

std::string DebugSinkCapture::text() const
{
    CaptureState& s = state();
    std::lock_guard lock(s.mutex);
    return s.captured;
}
