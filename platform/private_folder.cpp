#include "platform/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

bool EnsurePrivateFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    if (folder.has_parent_path() && folder.parent_path() != folder)
        std::filesystem::create_directories(folder.parent_path(), ec);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st{};
    if (lstat(folder.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}
