// What the COM object's tests share: a private state folder (registry, log)
// with the machine-wide lock folder inside it, and a thread to run a call on.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/registry.h"
#include "tests/support/scoped_state_folder.h"

class DriverTest : public ::testing::Test {
protected:
    DriverTest() { ::setenv("QVAIO_LOCK_FOLDER", (state_.path() / "locks").c_str(), 1); }
    ~DriverTest() override { ::unsetenv("QVAIO_LOCK_FOLDER"); }

    // Runs `call` on a thread of its own and waits for it.
    template <typename Call>
    static auto OnOtherThread(Call call)
    {
        decltype(call()) result{};
        std::thread([&] { result = call(); }).join();
        return result;
    }

    static void SetText(HKEY root, const std::string& key, const char* name, const std::string& text)
    {
        ASSERT_EQ(RegSetKeyValueA(root, key.c_str(), name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1)),
                  ERROR_SUCCESS);
    }
    static void SetDword(HKEY root, const std::string& key, const char* name, DWORD value)
    {
        ASSERT_EQ(RegSetKeyValueA(root, key.c_str(), name, REG_DWORD, &value, sizeof value), ERROR_SUCCESS);
    }
    // The text value, or "<missing>".
    static std::string Text(HKEY root, const std::string& key, const char* name)
    {
        char buffer[512] = {};
        DWORD size = sizeof buffer - 1;
        HKEY opened = nullptr;
        if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return "<missing>";
        const LSTATUS rc = RegQueryValueExA(opened, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(opened);
        return rc == ERROR_SUCCESS ? std::string(buffer, size) : "<missing>";
    }

    ScopedStateFolder state_;
};
