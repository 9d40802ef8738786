// The outside log sink: a component of its own that receives every finished
// log line when the settings ask for it.
#pragma once

#include "platform/unknown.h"

inline constexpr CLSID CLSID_LogSink = {0x6AD93CD3, 0x430A, 0x46D4, {0xAA, 0x03, 0xBA, 0x0F, 0x9B, 0xCF, 0x48, 0x9A}};
inline constexpr IID IID_ILogSink = {0xE32B0B26, 0x0EDA, 0x4E0A, {0x9E, 0xB0, 0x4B, 0xF4, 0xCC, 0x60, 0x84, 0x2F}};

struct ILogSink : IUnknown {
    // Keeps the sink's first slot; this system never calls it.
    virtual HRESULT Reserved() = 0;
    // One line: the writing process, the text, and a count that is the
    // text's length with its trailing NUL plus one (the byte after that NUL
    // is always readable).
    virtual HRESULT WriteLine(DWORD processId, const char* text, DWORD count) = 0;

protected:
    ~ILogSink() = default;
};
