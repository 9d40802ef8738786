/*
 * Passes each debug text on under one mutex, to a buffer while a capture lives and to standard
 * error when the environment asks for it. The capture object holds no text itself: it switches,
 * clears and reads the shared state.
 */
#include "platform/debug_sink.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/immortal.h"

namespace {

struct SinkState {
    std::mutex mutex;
    bool capturing = false;
    std::string captured;
};

// Never torn down: logs flush their last lines here while the process ends.
SinkState& sink()
{
    static Immortal<SinkState> state;
    return state.get();
}

bool toStderr()
{
    // Read once, when the first text is sent, so a later change of the variable has no effect.
    // Unset, empty and "0" all mean off.
    static const bool enabled = [] {
        const char* v = std::getenv("QVAIO_DEBUG_OUTPUT");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return enabled;
}

} // namespace

void OutputDebugStringA(const char* text)
{
    if (!text) return;
    SinkState& s = sink();
    std::lock_guard lock(s.mutex);
    if (s.capturing) s.captured += text;
    if (toStderr()) std::fputs(text, stderr);
}

DebugSinkCapture::DebugSinkCapture()
{
    SinkState& s = sink();
    std::lock_guard lock(s.mutex);
    s.capturing = true;
    s.captured.clear();
}

DebugSinkCapture::~DebugSinkCapture()
{
    SinkState& s = sink();
    std::lock_guard lock(s.mutex);
    s.capturing = false;
    s.captured.clear();
}

std::string DebugSinkCapture::text() const
{
    SinkState& s = sink();
    std::lock_guard lock(s.mutex);
    return s.captured;
}
