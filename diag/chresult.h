// The method tracer: built on the stack at the top of a traced method, it
// writes an entry line, indents everything logged inside the call, holds the
// method's HRESULT, and writes an exit line with the result, the toolkit
// error code and the elapsed time when the method returns. Its lines always
// go through GlobalLog.
#pragma once

#include "platform/windows_types.h"

class CHRESULT {
public:
    // `methodName` must outlive the trace; `sessionId` 0 shows no session;
    // `errorCode` (may be null) is read only at exit; `level` is combined
    // with a category at each line. Writes the entry line.
    CHRESULT(const char* methodName, DWORD sessionId, DWORD* errorCode, DWORD level);
    // Writes the exit line.
    virtual ~CHRESULT();
    CHRESULT(const CHRESULT&) = delete;
    CHRESULT& operator=(const CHRESULT&) = delete;

    // The entry line with "(text) : " after the method name.
    virtual void LogEntryWithArg(const char* text);
    virtual void LogEntry();
    virtual void LogExit();

    CHRESULT& operator=(HRESULT result)
    {
        result_ = result;
        return *this;
    }
    operator HRESULT() const { return result_; }

private:
    void WriteEntry(const char* argument);

    HRESULT result_ = S_OK;
    const char* methodName_;
    DWORD startTick_;
    DWORD sessionId_;
    DWORD* errorCode_;
    DWORD level_;
};
