// Set-up that tests need on both systems: environment settings and fresh
// private folders for one test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>

// Sets `name` to `value` in the process's environment, or removes it for
// nullopt.
inline void SetTestEnvironment(const char* name, const std::optional<std::string>& value)
{
#ifdef _WIN32
    // An empty value removes the setting on Windows.
    _putenv_s(name, value ? value->c_str() : "");
#else
    value ? setenv(name, value->c_str(), 1) : unsetenv(name);
#endif
}

// The current value of `name`, or nullopt when it is not set.
inline std::optional<std::string> TestEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// A new, empty folder of the calling user's in `base` (the temporary folder
// when empty), named `prefix` and random characters; empty when none could
// be made.
inline std::filesystem::path MakeTestFolder(const std::string& prefix, std::filesystem::path base = {})
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    std::error_code ec;
    if (base.empty()) base = std::filesystem::temp_directory_path(ec);
    for (int attempt = 0; attempt < 100 && !ec; ++attempt) {
        const std::filesystem::path folder = base / (prefix + std::to_string(random()));
        if (std::filesystem::create_directory(folder, ec)) {
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
            return folder;
        }
    }
    return {};
}
