// What the log tests share: a private state folder, the driver's settings
// written to its registry, fixed answers for the ids and clocks that appear
// in lines, and the log file's bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diag/log.h"
#include "diag/log_settings.h"
#include "diag/log_system.h"
#include "diag/movra_log.h"
#include "platform/registry.h"
#include "tests/support/scoped_state_folder.h"

inline constexpr CLSID kDriverClsid = {0x0B1E5C8A, 0x2F3D, 0x4A6B, {0x9C, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD}};
inline constexpr const char* kSettingsKey =
    "Software\\Corbrant\\Oxbrite\\Movra\\{0B1E5C8A-2F3D-4A6B-9C01-23456789ABCD}";

// The ids and clocks that the lines show; tests change them between lines.
struct FixedSystem {
    static inline DWORD processId = 0x1a2b;
    static inline DWORD threadId = 0x77;
    static inline DWORD tickCount = 1000;
    static inline SYSTEMTIME time = {2026, 3, 4, 5, 7, 8, 9, 45};
    static inline const char* module = "/opt/host/scanapp";

    static DWORD ProcessId() { return processId; }
    static DWORD ThreadId() { return threadId; }
    static DWORD TickCount() { return tickCount; }
    static void LocalTime(SYSTEMTIME* t) { *t = time; }
    static DWORD ModuleFileName(LPSTR buffer, DWORD size)
    {
        std::snprintf(buffer, size, "%s", module);
        return static_cast<DWORD>(std::strlen(buffer));
    }
    static constexpr LogSystem kTable = {ProcessId, ThreadId, TickCount, LocalTime, ModuleFileName};
};

// On Windows the registry is the machine's, not the state folder's: every
// test starts without the settings key and leaves none behind. The log's sink
// is created through the COM runtime, which the test's thread joins there.
class LogTest : public ::testing::Test {
protected:
    LogTest()
    {
        FixedSystem::processId = 0x1a2b;
        FixedSystem::threadId = 0x77;
        FixedSystem::tickCount = 1000;
        ForgetLastWriter();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    }
    ~LogTest() override
    {
        while (CLogSettings::Release() > 0) {}
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    }

    // Sets the settings values (a value left out stays absent).
    void WriteSettings(DWORD enabled, DWORD level, DWORD destination, const std::string& file = "")
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        SetDword(key, "LogEnabled", enabled);
        SetDword(key, "LogLevel", level);
        SetDword(key, "LogDestination", destination);
        if (!file.empty())
            RegSetValueExA(key, "LogFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                           static_cast<DWORD>(file.size() + 1));
        RegCloseKey(key);
    }
    static void SetDword(HKEY key, const char* name, DWORD value)
    {
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }

    // Makes the next line's writer a stranger, as at the first line ever.
    static void ForgetLastWriter()
    {
        DWORD* words = MovraLogWords();
        __atomic_store_n(&words[0], 0u, __ATOMIC_SEQ_CST);
        __atomic_store_n(&words[1], 0u, __ATOMIC_SEQ_CST);
    }
    // Records the fixed writer as the last one, so the next line has no banner.
    static void SameWriterAsLast()
    {
        DWORD* words = MovraLogWords();
        __atomic_store_n(&words[0], FixedSystem::threadId, __ATOMIC_SEQ_CST);
        __atomic_store_n(&words[1], FixedSystem::processId, __ATOMIC_SEQ_CST);
    }

    std::string LogPath() const { return (state_.path() / "scan.log").string(); }
    static std::string FileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

#ifdef _WIN32
    struct ComRuntime {
        ComRuntime() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
        ~ComRuntime() { CoUninitialize(); }
    } com_;
#endif
    ScopedStateFolder state_;
    ScopedLogSystem system_{FixedSystem::kTable};
};

// The text of a string literal with its NULs.
template <size_t N>
std::string Bytes(const char (&text)[N])
{
    return std::string(text, N - 1);
}
