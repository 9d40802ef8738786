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

// The folder where the driver rewrites its files for support staff under
// fixed names, which must be the calling user's own: a name in a folder that
// every account writes may be a link, left by one user, that another user's
// rewrite follows, and a file that one account made is no other's to
// rewrite. Here the common application data folder, which lives in the
// user's state folder; on Windows "QV" in the user's local application data
// folder, created when missing. Empty when it cannot be had.
std::filesystem::path UserAppDataFolder();

// Closes a stream opened by CreatePrivateFile.
struct PrivateFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using PrivateFile = std::unique_ptr<std::FILE, PrivateFileCloser>;

// Creates or truncates `path` for writing with mode 0600 (on Windows the
// folder's access list). A symbolic link (on Windows any reparse point) in the
// last component is refused rather than followed. Null when the file cannot
// be opened.
PrivateFile CreatePrivateFile(const std::filesystem::path& path);
