// The process's diagnostic log switches, read from the machine registry key of
// the driver's class: on or off, the level mask, the destinations, the log
// file, and the outside log sink that they may ask for.
//
// Scanner objects count the instance (GetInstance with their class id, then
// Release); the count decides when the registry is read again. Log writers
// hold the instance by shared ownership, so a writer never uses a deleted
// instance, and they notice through the generation when a newer one exists.
#pragma once

#include <atomic>
#include <memory>

#include "diag/log_limits.h"
#include "diag/log_sink.h"
#include "platform/com_ptr.h"
#include "platform/global_interface_table.h"

inline constexpr DWORD kLogDestinationFile = 1;
inline constexpr DWORD kLogDestinationDebugger = 2;
inline constexpr DWORD kLogDestinationSink = 4;

inline constexpr DWORD kLogCategoryMask = 0xF0000000;
inline constexpr DWORD kLogDetailMask = 0x0FFFFFFF;
inline constexpr DWORD kLogErrorCategory = 0x80000000;
inline constexpr DWORD kLogDefaultCategory = 0x10000000;
inline constexpr DWORD kLogDefaultDetail = 0x8;
inline constexpr DWORD kLogDefaultLevelMask = 0x80000040;

class CLogSettings {
    struct Token {
        explicit Token() = default;
    };

public:
    // With a class id: the instance, created for that id when none exists
    // (the first creating call names the registry key), and one count added.
    // With GUID_NULL: the instance if one exists, no count added. Null when
    // there is none.
    static std::shared_ptr<CLogSettings> GetInstance(REFCLSID clsid);

    // Drops one count; at 0 the process lets go of the instance (writers that
    // still hold it keep it alive until they let go). Returns the new count;
    // a Release without a count left changes nothing and returns 0.
    static LONG Release();

    // The number of instances deleted so far; an instance whose Generation
    // differs from this is no longer the process's instance.
    static DWORD CurrentGeneration() { return currentGeneration_.load(std::memory_order_acquire); }
    DWORD Generation() const { return generation_; }

    // TRUE when a line of `level` is to be written.
    BOOL IsEnabled(DWORD level) const;
    // The level mask that decides IsEnabled: LogLevel, or 0 when logging is
    // off or goes nowhere. Passes(level, Filter()) is IsEnabled(level).
    DWORD Filter() const;
    static BOOL Passes(DWORD level, DWORD filter)
    {
        if ((level & kLogCategoryMask) == 0) level |= kLogDefaultCategory;
        if ((level & kLogDetailMask) == 0) level |= kLogDefaultDetail;
        if (filter == 0) return FALSE;
        const DWORD passed = level & filter;
        if (passed & kLogErrorCategory) return TRUE;
        return passed == level ? TRUE : FALSE;
    }

    // Copies LogFile, cut to fit `size` with its NUL; FALSE (buffer untouched)
    // when LogFile is empty or `size` is 0.
    BOOL GetLogFile(char* buffer, WORD size) const;

    // The sink usable on the calling thread, with a reference of the
    // caller's; empty when there is none.
    ComPtr<ILogSink> GetSink() const;

    DWORD LogEnabled() const { return logEnabled_; }
    DWORD LogLevel() const { return logLevel_; }
    DWORD LogDestination() const { return logDestination_; }

    // Made only by GetInstance.
    CLogSettings(Token, REFCLSID clsid, DWORD generation);
    virtual ~CLogSettings();
    CLogSettings(const CLogSettings&) = delete;
    CLogSettings& operator=(const CLogSettings&) = delete;

private:
    void Refresh();
    void ReadRegistry();

    ComPtr<IGlobalInterfaceTable> globalInterfaceTable_;
    char keyText_[kLogPathSize] = {};
    DWORD logEnabled_ = 0;
    DWORD logLevel_ = 0;
    DWORD logDestination_ = 0;
    DWORD creatorThread_ = 0;
    char logFile_[kLogPathSize] = {};
    DWORD sinkCookie_ = 0;
    ComPtr<ILogSink> sink_;
    const DWORD generation_;
    // Changed under the process's lock of the instance; read without it, by
    // every filtered line.
    static inline std::atomic<DWORD> currentGeneration_{0};
};
