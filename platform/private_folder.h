// Folders that only the calling user may enter: the registry files, the
// temporary folder and the lock files of this system live in them, so that no
// other account can plant a symbolic link or read what is kept there.
#pragma once

#include <filesystem>

// Creates `folder` and its missing parents with mode 0700 when absent. True
// when it then is a real directory, not a symbolic link, owned by the calling
// user and writable by no other account.
bool EnsurePrivateFolder(const std::filesystem::path& folder);
