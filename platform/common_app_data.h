// The common application data folder (the machine-wide folder where the driver
// leaves files for support staff), kept under the state folder here, and the one
// way the driver creates files in it: owner-only and never through a symbolic link.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

// StateFolder()/"common_app_data", created (owner-only) when missing. Answers an
// empty path when the folder neither exists nor can be made, or is not a
// private folder of the calling user.
std::filesystem::path CommonAppDataFolder();

// Closes a stream opened by CreatePrivateFile.
struct PrivateFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using PrivateFile = std::unique_ptr<std::FILE, PrivateFileCloser>;

// Creates or truncates `path` for writing with mode 0600. A symbolic link in the
// last component is refused rather than followed. Null when the file cannot be
// opened.
PrivateFile CreatePrivateFile(const std::filesystem::path& path);
