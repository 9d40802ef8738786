// What the COM object's tests share: a private state folder (registry, log),
// device instance keys and device names of the test's own, and a thread to
// run a call on. On Linux the registry and the lock folder are the state
// folder's; on Windows the registry and the lock's semaphores are the
// machine's, shared by every test process at once, so names carry the test's
// own mark and the keys the test wrote are removed at its end.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "tests/support/scoped_state_folder.h"

// The Imaging device class key below HKEY_LOCAL_MACHINE, whose subkeys are
// the device instances.
inline constexpr char kImagingClassKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";

class DriverTest : public ::testing::Test {
protected:
    DriverTest();
    ~DriverTest() override;

    // `name` made the test's own: as it stands where the machine state is the
    // test's alone, else behind the test process's mark. The mark begins with
    // a letter, so that the test's instances come after those that other
    // suites name by digits: a key that another test removes while the driver
    // walks the class key then never moves one of this test's under it.
    static std::string Own(const std::string& name);

    // The instance key `name` (four digits, as installations make them) of
    // the test's own, below HKEY_LOCAL_MACHINE, and its DeviceData key; the
    // instance is removed at the test's end.
    std::string Instance(const std::string& name)
    {
        const std::string key = std::string(kImagingClassKey) + "\\" + Own(name);
        Written(HKEY_LOCAL_MACHINE, key);
        return key;
    }
    std::string Data(const std::string& name) { return Instance(name) + "\\DeviceData"; }
    // The instance's key name as the driver enumerates it.
    std::string InstanceName(const std::string& name) { return Instance(name).substr(sizeof kImagingClassKey); }
    // Removes every instance the test described so far.
    void RemoveInstances()
    {
        for (const auto& [root, key] : written_)
            if (key.rfind(kImagingClassKey, 0) == 0) RegDeleteTreeA(root, key.c_str());
    }

    // Runs `call` on a thread of its own and waits for it.
    template <typename Call>
    static auto OnOtherThread(Call call)
    {
        decltype(call()) result{};
        std::thread([&] { result = call(); }).join();
        return result;
    }

    // Sets a value; the key is removed at the test's end.
    void SetText(HKEY root, const std::string& key, const char* name, const std::string& text)
    {
        Written(root, key);
        ASSERT_EQ(RegSetKeyValueA(root, key.c_str(), name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1)),
                  ERROR_SUCCESS);
    }
    void SetDword(HKEY root, const std::string& key, const char* name, DWORD value)
    {
        Written(root, key);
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

private:
    void Written(HKEY root, const std::string& key)
    {
        for (const auto& [r, k] : written_)
            if (r == root && (key == k || key.rfind(k + "\\", 0) == 0)) return;
        written_.emplace_back(root, key);
    }
    // Removes every key the test wrote.
    void RemoveWritten()
    {
        for (const auto& [root, key] : written_) RegDeleteTreeA(root, key.c_str());
    }

    std::vector<std::pair<HKEY, std::string>> written_;
};
